#pragma once
// The billing folder's templates and pictures (billing.qrc), under ":/billing".
void InitBillingResources();

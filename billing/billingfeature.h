#pragma once
class ShellRegistry;

// Billing: companies and series, insurers, payment methods, VAT periods, services and fee schedules,
// and the visit's services tab.
void RegisterBillingFeature(ShellRegistry& r);

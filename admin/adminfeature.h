#pragma once
// The main-menu items of users, rights and passwords; the text-key door.
class ShellRegistry;

void RegisterAdminFeature(ShellRegistry& r);

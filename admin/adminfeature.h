#pragma once
// The main-menu items of users, rights and passwords.
class ShellRegistry;

void RegisterAdminFeature(ShellRegistry& r);

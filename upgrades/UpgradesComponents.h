#pragma once
class ComponentRegistry;
// The upgrade tables, the two upgrade panels with their buttons, and the upgrade and transfer areas.
void registerUpgradesComponents(ComponentRegistry& r);

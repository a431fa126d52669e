#pragma once
class ComponentRegistry;
// The notification hub; subjects and observers are registered by their concrete game types.
void registerCoreComponents(ComponentRegistry& r);

// The animation facility's component types.
#pragma once

class ComponentRegistry;

void registerAnimComponents(ComponentRegistry& r);

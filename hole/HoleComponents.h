#pragma once
class ComponentRegistry;
// The hole phase and the environment: the hole, its countdown, the swallowable objects and their tiers, the
// phase switch, floating texts and ambient motion.
void registerHoleComponents(ComponentRegistry& r);

#pragma once
class ComponentRegistry;
// Collecting and carrying: the carried stack, the junk and its magnet, the stand-alone stack and its pools.
void registerCarryComponents(ComponentRegistry& r);

#pragma once
class ComponentRegistry;
// Construction sites, buildings and areas, money production and pickup, the guidance arrow and the ad
// countdown.
void registerEconomyComponents(ComponentRegistry& r);

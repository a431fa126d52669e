/*
 * Enters the notification hub in the component registry as "ObserverManager".
 */
#include "core/CoreComponents.h"

#include "core/ObserverSystem.h"
#include "platform/Registry.h"

void registerCoreComponents(ComponentRegistry& r) { r.add<ObserverSystem::ObserverManager>("ObserverManager"); }

#include "platform/render/RenderWorld.h"

#include "platform/GameObject.h"

RenderWorld& RenderWorld::of(Component& c) { return c.gameObject()->scene()->system<RenderWorld>(); }

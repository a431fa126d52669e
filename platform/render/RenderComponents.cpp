/*
 * Registers the rendering and interface components and the Material asset, each type under its
 * name. MeshRenderer alone also gets a check here, because its mesh field is a free string that
 * must match a shape in the MeshShapes table.
 */
#include "platform/render/RenderComponents.h"

#include "platform/Registry.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/MeshShapes.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/TextMesh.h"
#include "platform/render/VirtualCamera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

void registerRenderComponents(ComponentRegistry& r) {
    r.add<MeshRenderer>("MeshRenderer").validate = [](Component& c, const DataContext& where, DataReport& report) {
        // The cast holds because this check is attached to MeshRenderer's own entry.
        auto& m = static_cast<MeshRenderer&>(c);
        if (isShapeName(m.mesh)) return;
        std::string names;
        // Built from the same table that shapeMesh searches, so the message lists a new shape
        // without a change here. The comma goes before each name but the first: "box, cube,
        // cylinder" and so on.
        for (const std::string& n : shapeNames()) names += (names.empty() ? "" : ", ") + n;
        where.fail(report, "mesh", "expected one of " + names + ", got \"" + m.mesh + "\"");
    };
    r.add<Camera>("Camera");
    r.add<VirtualCamera>("VirtualCamera");
    r.add<CameraBrain>("CameraBrain");
    r.add<Light>("Light");
    r.add<SceneRenderSettings>("SceneRenderSettings");
    r.add<TextMesh>("TextMesh");
    r.add<ParticleEffect>("ParticleEffect");
    r.add<Canvas>("Canvas");
    r.add<RectTransform>("RectTransform");
    r.add<Text>("Text");
    r.add<Image>("Image");
    r.add<Slider>("Slider");
    r.add<SafeArea>("SafeArea");
    r.add<Button>("Button");
    r.addAsset<Material>("Material");
}

// GlRenderer: sections: shaders; GPU resources (meshes, textures); frame collection (instances, shadows);
// passes (meshes, sky, shadows, particles, labels, UI).
#include "platform/render/GlRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/Data.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/StartupTrace.h"
#include "platform/render/Camera.h"
#include "platform/render/Capture.h"
#include "platform/render/Font.h"
#include "platform/render/FramePrep.h"
#include "platform/render/GlTexture.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/TextMesh.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIGeometry.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------------------------------------
// Shaders
namespace {
// Every fragment shader starts with this: linear fog by distance from the camera, as RenderSettings says.
const char* kFragmentHeader = R"(#version 300 es
precision highp float;
uniform vec3 uCamPos;
uniform vec3 uFog;   // start, end, on (0 or 1)
float fogAt(vec3 world) {
    float d = length(world - uCamPos);
    return uFog.z * clamp((d - uFog.x) / max(uFog.y - uFog.x, 1e-4), 0.0, 1.0);
}
)";

// The world is lit by one sun and an ambient term; normals come from the derivatives of the world
// position, which gives every triangle one flat colour. Textures are projected along the surface's main
// axis in the object's own space (the procedural shapes carry no texture coordinates).
const char* kMeshVS = R"(#version 300 es
layout(location=0) in vec3 aPos;
layout(location=2) in vec4 aModel0;
layout(location=3) in vec4 aModel1;
layout(location=4) in vec4 aModel2;
layout(location=5) in vec4 aModel3;
layout(location=6) in vec4 aColor;
uniform mat4 uViewProj;
out highp vec3 vWorld;
out highp vec3 vLocal;
out vec4 vColor;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vLocal = aPos;
    vColor = aColor;
    gl_Position = uViewProj * world;
})";

// Runs behind kFragmentHeader, which supplies uCamPos, uFog and fogAt. The exits are ordered: an
// id picture leaves before light, texture and fog can change the colour, and a silhouette leaves
// before fog. The sign of the derivative normal depends on the triangle's orientation on screen,
// so it is flipped towards the camera. The texture plane is the one the local normal points out
// of: a normal of (0.1, 0.9, 0.2) picks xz, and the added 0.5 puts the object's origin in the
// middle of the image.
const char* kMeshFS = R"(
in highp vec3 vWorld;
in highp vec3 vLocal;
in vec4 vColor;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform float uUnlit;
uniform float uTextured;
uniform float uSilhouette;  // above 0: a see-through copy of this opacity, in the colour lightened, unlit
uniform float uIdFlat;      // above 0: the instance colour as it stands (an object-id picture)
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    if (uIdFlat > 0.5) {
        fragColor = vec4(vColor.rgb, 1.0);
        return;
    }
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(n, uCamPos - vWorld) < 0.0) n = -n;
    vec4 base = vColor;
    if (uTextured > 0.5) {
        vec3 ln = abs(cross(dFdx(vLocal), dFdy(vLocal)));
        vec2 uv = ln.y >= max(ln.x, ln.z) ? vLocal.xz : (ln.x >= ln.z ? vLocal.zy : vLocal.xy);
        base *= texture(uTex, uv + 0.5);
    }
    vec3 c = base.rgb;
    if (uUnlit < 0.5) {
        float diffuse = max(dot(n, uToLight), 0.0);
        // A little sky light from above keeps shaded sides from going flat grey.
        float sky = 0.5 + 0.5 * n.y;
        c *= uAmbient * (0.75 + 0.25 * sky) + uLightColor * diffuse * 0.62;
    }
    if (uSilhouette > 0.0) {
        fragColor = vec4(mix(base.rgb, vec3(1.0), 0.3), uSilhouette);
        return;
    }
    fragColor = vec4(mix(c, uFogColor, fogAt(vWorld)), base.a);
})";

// One triangle that covers the screen, built from gl_VertexID without a vertex buffer: ids 0, 1
// and 2 give the corners (-1,-1), (3,-1) and (-1,3). Depth comes out as exactly 1, the cleared
// value, so the pass needs GL_LEQUAL.
const char* kSkyVS = R"(#version 300 es
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);   // on the far plane: drawn only where no mesh stands
})";

// Unprojects the pixel to the far plane and colours it by the height of the view direction.
// Looking level or down gives the pure horizon colour. The power of 0.55 lets the top colour come
// in early: at dir.y = 0.25 the mix is already about 0.47.
const char* kSkyFS = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uHorizon;
uniform vec3 uTop;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    float t = pow(clamp(dir.y, 0.0, 1.0), 0.55);
    fragColor = vec4(mix(uHorizon, uTop, t), 1.0);
})";

// Soft round quads, one instance each: blob shadows lying flat on the surface below an object (darkest
// in the middle, fading into the fog), and particles turned to the camera (fogged like the world).
const char* kDiscVS = R"(#version 300 es
layout(location=0) in vec2 aCorner;
layout(location=1) in vec4 aCentre;   // x, y, z, and the radius (shadows) or the size (particles)
layout(location=2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform float uFlat;
out vec2 vCorner;
out vec4 vColor;
out highp vec3 vWorld;
void main() {
    vec3 p = uFlat > 0.5 ? aCentre.xyz + vec3(aCorner.x, 0.0, aCorner.y) * aCentre.w
                         : aCentre.xyz + (uCamRight * aCorner.x + uCamUp * aCorner.y) * (0.5 * aCentre.w);
    vCorner = aCorner;
    vColor = aColor;
    vWorld = p;
    gl_Position = uViewProj * vec4(p, 1.0);
})";

// vCorner runs from -1 to 1, so r reaches 1 at the middle of the quad's sides and the corners fade
// to nothing, which makes the disc round. A shadow lies over ground that is already fogged, so fog
// takes away its opacity; a particle is an object of its own and turns to the fog colour instead.
const char* kDiscFS = R"(
in vec2 vCorner;
in vec4 vColor;
in highp vec3 vWorld;
uniform vec3 uFogColor;
uniform float uFlat;
out vec4 fragColor;
void main() {
    float f = fogAt(vWorld);
    float r = length(vCorner);
    if (uFlat > 0.5) {
        fragColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.35, 1.0, r)) * (1.0 - f));
    } else {
        fragColor = vec4(mix(vColor.rgb, uFogColor, f), vColor.a * (1.0 - smoothstep(0.55, 1.0, r)));
    }
})";

// User interface and world labels: one shader for panels, rounded buttons, rings, bars and glyphs.
const char* kUiVS = R"(#version 300 es
layout(location=0) in vec3 aPos;
layout(location=1) in vec2 aUV;
layout(location=2) in vec2 aLocal;
layout(location=3) in vec4 aColor;
layout(location=4) in vec4 aShape;
layout(location=5) in vec3 aExtent;
uniform mat4 uMatrix;
out vec2 vUV;
out vec2 vLocal;
out vec4 vColor;
flat out vec4 vShape;
flat out vec3 vExtent;
void main() {
    vUV = aUV;
    vLocal = aLocal;
    vColor = aColor;
    vShape = aShape;
    vExtent = aExtent;
    gl_Position = uMatrix * vec4(aPos, 1.0);
})";

const char* kUiFS = R"(#version 300 es
precision highp float;
in vec2 vUV;
in vec2 vLocal;
in vec4 vColor;
flat in vec4 vShape;
flat in vec3 vExtent;
uniform sampler2D uAtlas;
uniform sampler2D uTex;
uniform float uIdMode;  // above 0: an id picture: the colour as it stands where the quad covers at least half
out vec4 fragColor;
const float PI = 3.14159265;
// 1 inside, 0 outside, smooth across about one pixel of the edge given as a signed distance.
float edge(float sd) { return clamp(0.5 - sd / max(fwidth(sd), 1e-5), 0.0, 1.0); }
void main() {
    float mode = floor(vShape.x + 0.5);
    if (mode == 3.0) {
        // A text's halo: the most of its glyph (the atlas cell shape.yz to extent.xy) within the halo's
        // width in pixels (shape.w, never past extent.z) of this pixel, solid from half covered on. Not in an
        // id picture: the letters are the text, the halo is what they are read against.
        if (uIdMode > 0.5) discard;
        vec2 lo = vShape.yz, hi = vExtent.xy;
        float r = min(vShape.w * max(length(dFdx(vUV)), length(dFdy(vUV))), vExtent.z);
        float most = 0.0;
        for (int i = 0; i < 16; ++i) {
            vec2 d = vec2(cos(float(i) * PI / 8.0), sin(float(i) * PI / 8.0));
            for (int k = 1; k <= 2; ++k) {
                vec2 q = vUV + d * (r * float(k) * 0.5);
                float inside = step(lo.x, q.x) * step(q.x, hi.x) * step(lo.y, q.y) * step(q.y, hi.y);
                most = max(most, texture(uAtlas, q).r * inside);
            }
        }
        float inside = step(lo.x, vUV.x) * step(vUV.x, hi.x) * step(lo.y, vUV.y) * step(vUV.y, hi.y);
        most = max(most, texture(uAtlas, vUV).r * inside);
        fragColor = vec4(vColor.rgb, vColor.a * smoothstep(0.0, 0.5, most));
        return;
    }
    if (mode == 1.0) {
        float cover = texture(uAtlas, vUV).r;
        if (uIdMode > 0.5) {
            if (vColor.a < 0.5 || cover < 0.5) discard;
            fragColor = vec4(vColor.rgb, 1.0);
            return;
        }
        fragColor = vec4(vColor.rgb, vColor.a * cover);
        return;
    }
    vec4 c = vColor;
    if (mode == 2.0) c *= texture(uTex, vec2(vUV.x, 1.0 - vUV.y));
    vec2 size = vExtent.xy;
    vec2 p = vLocal * size;
    float kind = floor(vShape.y + 0.5);
    float a = 1.0;
    if (kind == 1.0) {
        float r = min(vShape.z, 0.5 * min(size.x, size.y));
        vec2 q = abs(p - 0.5 * size) - (0.5 * size - r);
        a = edge(length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r);
    } else if (kind == 2.0) {
        vec2 d = (vLocal - 0.5) * 2.0;
        a = edge((length(d) - 1.0) * 0.5 * min(size.x, size.y));
    }
    float code = floor(vShape.w + 0.5);
    if (code > 0.0) {
        float method = mod(code, 4.0);
        float origin = mod(floor(code / 4.0), 4.0);
        bool clockwise = code >= 16.0;
        float amount = vExtent.z;
        if (method == 1.0) {
            float x = origin == 1.0 ? 1.0 - vLocal.x : vLocal.x;
            a *= edge((x - amount) * size.x);
        } else if (method == 2.0) {
            float y = (origin == 3.0 || origin == 1.0) ? 1.0 - vLocal.y : vLocal.y;
            a *= edge((y - amount) * size.y);
        } else if (method == 3.0) {
            // Angle from the start edge, turning clockwise on screen (x right, y up).
            vec2 v = vLocal - 0.5;
            float ang = atan(v.x, v.y);   // 0 at the top, growing clockwise
            float start = origin == 2.0 ? PI : origin == 1.0 ? 0.5 * PI : origin == 3.0 ? 0.0 : 1.5 * PI;
            float rel = clockwise ? ang - start : start - ang;
            rel = mod(rel + 4.0 * PI, 2.0 * PI);
            float r = length(v * size);
            a *= amount >= 1.0 ? 1.0 : edge((rel - amount * 2.0 * PI) * max(r, 1.0));
        }
    }
    if (uIdMode > 0.5) {
        if (vColor.a < 0.5 || c.a * a < 0.5) discard;
        fragColor = vec4(vColor.rgb, 1.0);
        return;
    }
    fragColor = vec4(c.rgb, c.a * a);
})";

// A fragment shader without its own #version line gets the shared header in front.
GLuint compileShader(GLenum type, const char* src, std::string& error) {
    // Returns 0 on failure and adds the compiler's log to `error`, so logs of several shaders can
    // pile up in one string.
    GLuint s = glCreateShader(type);
    const char* parts[] = {kFragmentHeader, src};
    // rfind with position 0 is a prefix test. GLSL wants #version at the very start, so the header
    // may go in front just where the source brings no version of its own.
    bool headed = type == GL_FRAGMENT_SHADER && std::string_view(src).rfind("#version", 0) != 0;
    glShaderSource(s, headed ? 2 : 1, headed ? parts : &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error += log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A linked shader pair with its uniform locations remembered by name. The set() overloads write to
// the program in use, so glUseProgram(id) has to come first. The values stay in the program from
// draw to draw and frame to frame, which is why passes put switches such as uSilhouette and
// uIdFlat back after use.
struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locations;
    bool build(const char* vs, const char* fs, std::string& error) {
        GLuint v = compileShader(GL_VERTEX_SHADER, vs, error), f = compileShader(GL_FRAGMENT_SHADER, fs, error);
        if (!v || !f) return false;
        id = glCreateProgram();
        glAttachShader(id, v);
        glAttachShader(id, f);
        glLinkProgram(id);
        // The shaders are still attached, so GL just marks them here and frees them together with
        // the program.
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetProgramInfoLog(id, sizeof log, nullptr, log);
            error += log;
            return false;
        }
        return true;
    }
    // An unknown or optimised-out name yields -1, which is remembered too; GL ignores a glUniform
    // call with location -1, so setting such a uniform does nothing.
    GLint at(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        return locations[name] = glGetUniformLocation(id, name);
    }
    void set(const char* n, const glm::mat4& m) { glUniformMatrix4fv(at(n), 1, GL_FALSE, glm::value_ptr(m)); }
    void set(const char* n, const glm::vec3& v) { glUniform3fv(at(n), 1, glm::value_ptr(v)); }
    // The argument's type chooses the overload and so the GL call: a float uniform needs 1.0f and
    // a sampler needs a plain int. Passing 1 for a float uniform would call glUniform1i, which GL
    // rejects.
    void set(const char* n, float f) { glUniform1f(at(n), f); }
    void set(const char* n, int i) { glUniform1i(at(n), i); }
};

// ---------------------------------------------------------------------------------------------------------
// GPU resources
struct GpuMesh {
    // Weak, so that the cache does not keep a mesh alive. It also tells whether the entry still
    // belongs to the mesh now found at that address.
    std::weak_ptr<Mesh> source;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    size_t vertexCount = 0;
    // The mesh's counters as of the last upload: version covers the vertices, topology the index
    // list. gpuMesh compares them to decide what to send again.
    uint64_t version = 0, topology = 0;
};

using InstanceData = DrawInstance;
constexpr GLsizei kInstanceStride = sizeof(InstanceData);
constexpr float kSilhouetteOpacity = 0.45f;  // how strongly a hidden character or hole shows through
using BatchKey = DrawKey<GpuMesh*, GLuint>;

// Describes UIVertex to the vertex array and the array buffer bound at the call, so both must be
// bound before. The index i is the location in kUiVS; the order of both tables here has to follow
// the shader's layout.
void setUiAttributes() {
    const GLsizei stride = sizeof(UIVertex);
    const size_t offsets[] = {offsetof(UIVertex, position), offsetof(UIVertex, uv), offsetof(UIVertex, local),
                              offsetof(UIVertex, color), offsetof(UIVertex, shape), offsetof(UIVertex, extent)};
    const GLint sizes[] = {3, 2, 2, 4, 4, 3};
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsets[i]));
    }
}
}  // namespace

// The GL side of the renderer. startFrame clears the frame and builds the interface geometry,
// collect fills meshBatches, and the draw methods then read these. The draw methods rely on the
// caller for the depth, stencil and cull state, and, apart from drawUi, for the program in use.
// The scratch buffers are shared between passes, so their content lasts just until the next pass
// fills them.
struct GlRenderer::Impl {
    std::string error;
    bool valid = false;
    Program mesh, sky, disc, ui;
    GLuint skyVao = 0;
    // Holds the instances of one drawBatches call and is refilled by the next. The mesh vertex
    // arrays point their attributes 2 to 6 into it.
    GLuint instanceVbo = 0;
    GLuint quadVbo = 0;  // the unit quad's corners
    GLuint discVao = 0, discVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    // white is a single white texel, bound where a draw has no texture. atlas is the same name as
    // white when there is no font, which destroy has to allow for.
    GLuint atlas = 0, white = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    // By path as given. A value of 0 marks a file that could not be read, so it is not tried
    // again.
    std::map<std::string, GLuint> textures;
    // Counts calls of collect, to time its sweep of unused meshes.
    uint64_t frame = 0;

    // Per-frame scratch, kept to reuse its memory.
    MeshBatches<BatchKey> meshBatches;
    MeshBatches<BatchKey> idBatches;  // the id pictures'
    std::vector<InstanceData> instanceUpload;
    std::vector<glm::vec4> discUpload;  // per disc: centre and size, then colour
    UIGeometry uiScreen, uiWorld;
    UIGeometryCache uiCache;
    std::vector<GlyphQuad> glyphs;

    void init();
    void destroy();
    GpuMesh* gpuMesh(const std::shared_ptr<Mesh>& m);
    GLuint texture(const std::string& path);
    void collect(Scene& scene, const Frustum& frustum, FrameStats& stats);
    // The batches of one kind: transparent or not, and those that show through occluders or the rest.
    void drawBatches(const MeshBatches<BatchKey>& batches, bool transparent, bool showThrough, FrameStats& stats);
    // Clears the screen-sized frame to `clear` and lays the interface out; false when nothing can be drawn.
    bool startFrame(Scene& scene, glm::vec4 clear, glm::vec2& screen);
    // Reads the casters and grounds that collect left in meshBatches, so collect must have run for
    // this frame. The disc program must be in use with uFlat at 1.
    void drawShadows(float strength, FrameStats& stats);
    void drawParticles(RenderWorld& world, FrameStats& stats);
    void drawDiscs(FrameStats& stats);
    // Picks its own program and sets blending and depth testing itself, but leaves depth writing
    // and culling off; the caller turns them back on where it needs them.
    void drawUi(const UIGeometry& g, const glm::mat4& matrix, bool depthTest, FrameStats& stats, bool ids = false);
    // The runs' vertices coloured with their ids (a run given 0 drops out): what drawUi draws as ids.
    void paintIds(UIGeometry& g, const std::function<uint32_t(const UIRun&, float)>& idOf);
};

void GlRenderer::Impl::init() {
    auto built = [](bool ok, const char* what) {
        startupTrace::mark(std::string("shader program ") + what);
        return ok;
    };
    // The chain stops at the first program that fails, so `error` holds that program's log alone.
    valid = built(mesh.build(kMeshVS, kMeshFS, error), "mesh") && built(sky.build(kSkyVS, kSkyFS, error), "sky") &&
            built(disc.build(kDiscVS, kDiscFS, error), "disc") && built(ui.build(kUiVS, kUiFS, error), "ui");
    // Without its programs the renderer stays usable in a limited way: the GL names remain 0, and
    // startFrame still clears the screen but returns false, so nothing is drawn.
    if (!valid) {
        std::fprintf(stderr, "renderer: %s\n", error.c_str());
        return;
    }
    // Every program is built: the compiler's own tables (the built-in functions' code, several MB in the
    // software driver) can go. A later build (the inspector's) brings them back.
    glReleaseShaderCompiler();
    // Stays without attributes, since kSkyVS makes its corners from gl_VertexID.
    glGenVertexArrays(1, &skyVao);
    glGenBuffers(1, &instanceVbo);

    // Two triangles with corners from -1 to 1. A shadow scales them by its radius; a particle by
    // half its size, because the quad is two units wide.
    const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);

    glGenVertexArrays(1, &discVao);
    glGenBuffers(1, &discVbo);
    glBindVertexArray(discVao);
    // glVertexAttribPointer records the buffer bound at that moment, so the corner buffer is bound
    // for attribute 0 and the instance buffer for attributes 1 and 2. Swapping the binds would
    // read corners as centres.
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, discVbo);
    for (GLuint i = 1; i <= 2; ++i) {
        glEnableVertexAttribArray(i);
        // Advances once per instance and not per vertex. An instance takes two vec4, 32 bytes:
        // attribute 1 starts at byte 0, attribute 2 at byte 16.
        glVertexAttribDivisor(i, 1);
        glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 2 * sizeof(glm::vec4),
                              reinterpret_cast<void*>((i - 1) * sizeof(glm::vec4)));
    }
    glBindVertexArray(0);

    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    setUiAttributes();
    glBindVertexArray(0);

    // Multiplying by white changes nothing, so a draw without a texture can keep the same shader
    // and sampler.
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
    // GL's default minifying filter expects mipmaps. The texture has a single level, and with the
    // default it would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    if (Font* f = Font::standard()) {
        glGenTextures(1, &atlas);
        glBindTexture(GL_TEXTURE_2D, atlas);
        // One channel: the atlas stores coverage, which kUiFS reads from .r and multiplies into
        // the alpha.
        uploadMipmapped(f->atlasSize(), f->atlasSize(), 1, f->atlas().data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Keeps the filter from blending in texels from the opposite side at the atlas border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        atlas = white;
    }
    startupTrace::mark("font atlas uploaded");
}

// Needs the GL context still current. After a failed init many names are 0, which the glDelete
// calls for buffers, vertex arrays and textures ignore.
void GlRenderer::Impl::destroy() {
    for (auto& [_, g] : meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    meshes.clear();
    for (auto& [_, t] : textures)
        if (t) glDeleteTextures(1, &t);
    textures.clear();
    GLuint buffers[] = {instanceVbo, quadVbo, discVbo, uiVbo};
    glDeleteBuffers(4, buffers);
    GLuint vaos[] = {skyVao, discVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    // atlas can share its name with white, and the shared texture is deleted just once, in the
    // next step.
    if (atlas && atlas != white) glDeleteTextures(1, &atlas);
    if (white) glDeleteTextures(1, &white);
    for (Program* p : {&mesh, &sky, &disc, &ui})
        if (p->id) glDeleteProgram(p->id);
}

// Gives the GPU copy of a mesh, brought up to date first. The mesh must not be null. The pointer
// goes into batch keys; it survives growth of the map, since unordered_map leaves its elements in
// place, but not the erasing of its entry in collect.
GpuMesh* GlRenderer::Impl::gpuMesh(const std::shared_ptr<Mesh>& m) {
    GpuMesh& g = meshes[m.get()];
    // lock() gives null for a freed mesh, so a stale entry differs from m. Its GL objects are then
    // reused and just the counters go back to 0.
    if (g.source.lock() != m) {  // a new mesh, or a new one at a freed one's address
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
            // The index buffer binding is part of the vertex array's state, unlike the
            // GL_ARRAY_BUFFER binding, so it is made while g.vao is bound.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            // Locations 2 to 5 are the model matrix's columns and 6 the colour, stepping per
            // instance. They are enabled here once; drawBatches sets where they point for each
            // batch.
            for (GLuint i = 2; i <= 6; ++i) {
                glEnableVertexAttribArray(i);
                glVertexAttribDivisor(i, 1);
            }
            glBindVertexArray(0);
        }
        g.source = m;
        g.version = g.topology = 0;
    }
    if (g.version != m->version()) {
        const auto& v = m->vertices();
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        // Storage is allocated anew when the vertex count or topology changed; otherwise the
        // vertices are overwritten in place. A mesh of 24 vertices that merely moves sends 24 * 12
        // = 288 bytes into the buffer it already has.
        if (v.size() != g.vertexCount || g.topology != m->topologyVersion())
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(glm::vec3)), v.data(), GL_DYNAMIC_DRAW);
        else
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(v.size() * sizeof(glm::vec3)), v.data());
        if (g.topology != m->topologyVersion()) {
            const auto& idx = m->indices();
            // The mesh's own vertex array has to be bound before the index buffer; with another
            // one bound, that one's index binding would be replaced.
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
            glBindVertexArray(0);
            g.indexCount = GLsizei(idx.size());
            g.topology = m->topologyVersion();
        }
        g.vertexCount = v.size();
        g.version = m->version();
    }
    return &g;
}

// The GL texture for a path, loaded on first use, or 0 for an empty path or an unreadable file.
// Loading leaves the new texture bound to the active unit, so callers choose the unit first and
// bind what they need afterwards.
GLuint GlRenderer::Impl::texture(const std::string& path) {
    if (path.empty()) return 0;
    auto it = textures.find(path);
    if (it != textures.end()) return it->second;
    GLuint t = 0;
    std::string full = path;
    // Paths are relative to the data root. With no current engine or no data the path is used as
    // it stands.
    if (Engine* e = Engine::current(); e && e->data) full = e->data->root() + "/" + path;
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, which matches the 4 passed
    // to uploadMipmapped; n receives the file's own count and is not used.
    if (unsigned char* px = stbi_load(full.c_str(), &w, &h, &n, 4)) {
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        uploadMipmapped(w, h, 4, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        stbi_image_free(px);
    } else {
        std::fprintf(stderr, "renderer: cannot read texture %s\n", full.c_str());
    }
    textures[path] = t;  // a missing file is reported once and drawn untextured
    return t;
}

// ---------------------------------------------------------------------------------------------------------
// Frame collection
void GlRenderer::Impl::collect(Scene& scene, const Frustum& frustum, FrameStats& stats) {
    // The two callbacks hand the GL work to collectMeshes: a mesh is uploaded and a texture loaded
    // as they are asked for, and the results become the batch keys.
    auto resolve = [this](const std::shared_ptr<Mesh>& m) { return gpuMesh(m); };
    collectMeshes(scene.system<RenderWorld>(), frustum, meshBatches, stats, resolve,
                  [this](const std::string& path) { return texture(path); });
    // Drop meshes nobody holds any more, now and then.
    if (++frame % 120 == 0)
        for (auto it = meshes.begin(); it != meshes.end();) {
            // Expired entries give their GL objects back here, as the map holds bare names that
            // nothing else frees. erase returns the next element, so the iterator moves on in just
            // the other branch.
            if (it->second.source.expired()) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ibo);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
}

void GlRenderer::Impl::drawBatches(const MeshBatches<BatchKey>& batches, bool transparent, bool showThrough,
                                   FrameStats& stats) {
    // Used in both walks below. They must pick the same batches in the same order, because the
    // second finds its instances by counting what the first one copied.
    auto wanted = [&](const BatchKey& k) { return k.transparent == transparent && k.showThrough == showThrough; };
    instanceUpload.clear();
    batches.forEach([&](const BatchKey& key, const std::vector<InstanceData>& list) {
        if (wanted(key)) instanceUpload.insert(instanceUpload.end(), list.begin(), list.end());
    });
    // Nothing of this kind: leaves before touching the buffer or the GL state.
    if (instanceUpload.empty()) return;
    // One upload for the whole pass instead of one per batch.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceUpload.size() * sizeof(InstanceData)), instanceUpload.data(),
                 GL_STREAM_DRAW);
    // Counts the wanted instances drawn so far. With wanted lists of 3 and 5, the second batch
    // starts at 3 * sizeof(InstanceData); skipped batches were not uploaded and do not move it.
    size_t first = 0;
    batches.forEach([&](const BatchKey& key, const std::vector<InstanceData>& list) {
        if (!wanted(key)) return;
        // The stencil keeps where a ground is what shows (1) and where anything else is (0); ground-only
        // marks are drawn where it holds 1. Whether a pass writes it is the caller's (glStencilOp).
        if (transparent) glStencilFunc(key.groundOnly ? GL_EQUAL : GL_ALWAYS, 1, 0xFF);
        else glStencilFunc(GL_ALWAYS, key.ground ? 1 : 0, 0xFF);
        // These go to the mesh program, which the caller has put in use.
        mesh.set("uUnlit", key.unlit ? 1.0f : 0.0f);
        mesh.set("uTextured", key.texture ? 1.0f : 0.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, key.texture ? key.texture : white);
        // Bound before the pointers are set, since they are stored in the vertex array and the
        // mesh's own is the one to change.
        glBindVertexArray(key.mesh->vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // OpenGL ES 3.0 has no draw call with a first instance, so the batch's start goes into the
        // attribute offsets instead.
        size_t base = first * sizeof(InstanceData);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                                  reinterpret_cast<void*>(base + c * sizeof(glm::vec4)));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<void*>(base + offsetof(InstanceData, color)));
        glDrawElementsInstanced(GL_TRIANGLES, key.mesh->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(list.size()));
        ++stats.drawCalls;
        first += list.size();
    });
    glBindVertexArray(0);
}

// Also outputs the screen size, at least 1 by 1, so that the aspect ratio and the projections have
// no division by zero.
bool GlRenderer::Impl::startFrame(Scene& scene, glm::vec4 clear, glm::vec2& screen) {
    glm::ivec2 size = Engine::get().screen;
    glViewport(0, 0, size.x, size.y);
    screen = glm::vec2(std::max(size.x, 1), std::max(size.y, 1));
    // glClear obeys the write masks. The UI pass turns depth writing off, and with it still off
    // the old depths would survive the clear.
    glDepthMask(GL_TRUE);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!valid) return false;
    // Emptied even when the scene has no UISystem, or the last frame's interface would be drawn
    // again.
    uiScreen.clear();
    uiWorld.clear();
    if (UISystem* layout = scene.findSystem<UISystem>()) {
        // Layout comes first: the geometry is built from the rectangles it settles.
        layout->update(screen);
        buildUIGeometry(*layout, Font::standard(), uiScreen, uiWorld, &uiCache);
    }
    return true;
}

void GlRenderer::Impl::drawShadows(float strength, FrameStats& stats) {
    shadowDiscs(meshBatches.casters, meshBatches.grounds, strength, discUpload);
    drawDiscs(stats);
}

void GlRenderer::Impl::drawParticles(RenderWorld& world, FrameStats& stats) {
    particleDiscs(world, discUpload);
    drawDiscs(stats);
}

// Draws what discUpload holds with the disc program as the caller set it up; uFlat decides between
// shadows and particles.
void GlRenderer::Impl::drawDiscs(FrameStats& stats) {
    if (discUpload.empty()) return;
    glBindVertexArray(discVao);
    glBindBuffer(GL_ARRAY_BUFFER, discVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(discUpload.size() * sizeof(glm::vec4)), discUpload.data(), GL_STREAM_DRAW);
    // A disc is two vec4, so 10 entries make 5 instances of the quad's 6 vertices.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(discUpload.size() / 2));
    glBindVertexArray(0);
    ++stats.drawCalls;
}

void GlRenderer::Impl::drawUi(const UIGeometry& g, const glm::mat4& matrix, bool depthTest, FrameStats& stats,
                              bool ids) {
    // An empty geometry returns before any state is set, so callers cannot count on the depth mask
    // being off afterwards.
    if (g.vertices.empty()) return;
    glUseProgram(ui.id);
    ui.set("uMatrix", matrix);
    ui.set("uIdMode", ids ? 1.0f : 0.0f);
    ui.set("uAtlas", 0);
    ui.set("uTex", 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    // The whole geometry is uploaded once, and the batches below draw ranges of it.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.vertices.size() * sizeof(UIVertex)), g.vertices.data(),
                 GL_STREAM_DRAW);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // Ids must reach the frame unmixed: blending half of id 2 with half of id 4 would read back as
    // id 3, some other object.
    if (ids) glDisable(GL_BLEND);
    else glEnable(GL_BLEND);
    // Alpha has factors of its own so that the frame's opacity adds up: 0.5 drawn over 1 gives 0.5
    // + 1 * 0.5 = 1. With the colour's factors it would be 0.5 * 0.5 + 0.5 = 0.75, and an opaque
    // frame would turn see-through.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Depth tested up to the geometry's labels (overFrom), which are drawn over everything.
    const size_t over = depthTest ? g.overFrom : 0;
    for (const UIBatch& b : g.batches) {
        if (!b.count) continue;
        // Unit 1 is chosen before texture(), because a first load binds the new image to the
        // active unit and would otherwise push the atlas off unit 0.
        glActiveTexture(GL_TEXTURE1);
        GLuint t = texture(b.texture);
        glBindTexture(GL_TEXTURE_2D, t ? t : white);
        const size_t end = size_t(b.first) + b.count;
        // A batch can straddle overFrom and is then drawn in two parts. With vertices 10 to 40 and
        // over = 25, 10 to 25 are depth tested and 25 to 40 are not. With over = 0 the split is
        // clamped to 10 and the whole batch goes untested.
        const size_t split = std::clamp(over, size_t(b.first), end);
        if (split > b.first) {
            glEnable(GL_DEPTH_TEST);
            glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(split - b.first));
            ++stats.drawCalls;
        }
        if (end > split) {
            glDisable(GL_DEPTH_TEST);
            glDrawArrays(GL_TRIANGLES, GLint(split), GLsizei(end - split));
            ++stats.drawCalls;
        }
    }
    glBindVertexArray(0);
}

namespace {
// Whether the screen interface draws, anywhere in its order, an opaque plain rectangle over the whole screen:
// drawn without depth test and blended at full opacity, it leaves nothing of what was drawn before it.
bool coversScreen(const UIGeometry& g, glm::vec2 screen) {
    const std::vector<UIVertex>& v = g.vertices;
    for (size_t i = 0; i + 6 <= v.size(); i += 6) {  // a quad's corners a, b, c, d as a, b, c, a, c, d
        // Vertices i + 3 and i + 4 repeat a and c, so the fourth corner is at i + 5.
        const UIVertex &a = v[i], &b = v[i + 1], &c = v[i + 2], &d = v[i + 5];
        // A plain rectangle (no texture, no rounding) at full opacity, filled whole if it fills at all.
        if (a.shape.x != 0.0f || a.shape.y != 0.0f || a.color.a < 1.0f || (a.shape.w != 0.0f && a.extent.z < 1.0f))
            continue;
        if (a.position.y != b.position.y || d.position.y != c.position.y || a.position.x != d.position.x ||
            b.position.x != c.position.x)
            continue;  // turned: not worth the sums
        // Min and max, because a flipped quad may start from any of its corners.
        glm::vec2 lo = glm::min(glm::vec2(a.position), glm::vec2(c.position));
        glm::vec2 hi = glm::max(glm::vec2(a.position), glm::vec2(c.position));
        // One quad has to cover the screen alone. Two panels that fill half each do not count, and
        // the world is then drawn although it is hidden: wasted work, but the same picture.
        if (lo.x <= 0.0f && lo.y <= 0.0f && hi.x >= screen.x && hi.y >= screen.y) return true;
    }
    return false;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// GlRenderer
GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) { impl_->init(); }
// Runs destroy by hand because Impl holds bare GL names; the GL context must still be current.
GlRenderer::~GlRenderer() { impl_->destroy(); }
bool GlRenderer::valid() const { return impl_->valid; }
const std::string& GlRenderer::error() const { return impl_->error; }

// Draws a frame from back to front in terms of blending: opaque meshes, those that show through,
// sky, shadows, transparent meshes, particles, world labels, and last the screen interface. The
// order matters, as the blended passes do not write depth and so need the solid scene finished
// before them. Without a camera just the background and the interface appear.
void GlRenderer::render(Scene& scene) {
    Impl& d = *impl_;
    stats_ = {};
    Camera* cam = mainCamera(scene);
    glm::vec4 bg = cam ? cam->backgroundColor : glm::vec4(0.62f, 0.80f, 0.96f, 1.0f);
    glm::vec2 screen;
    // The background's own alpha is replaced by 1, so the cleared frame is opaque.
    if (!d.startFrame(scene, glm::vec4(glm::vec3(bg), 1.0f), screen)) return;

    // startFrame has already built uiScreen, so a covering panel is known before any work goes
    // into the world. When the world is skipped, stats_ counts the interface alone.
    if (cam && !(skipCoveredWorld && coversScreen(d.uiScreen, screen))) {
        RenderSettings& rs = scene.system<RenderSettings>();
        RenderWorld& world = scene.system<RenderWorld>();
        const Transform& ct = cam->transform();
        glm::vec3 camPos = ct.position();
        glm::quat camRot = ct.rotation();
        glm::mat4 viewProj = cam->projectionMatrix(screen.x / screen.y) * viewMatrixFor(camPos, camRot);
        Frustum frustum(viewProj);
        d.collect(scene, frustum, stats_);

        // Used when no light is active; otherwise the first active light in the list replaces both
        // values and the rest are ignored. toLight points from the surface to the light, hence the
        // minus on the light's forward.
        glm::vec3 toLight = glm::normalize(glm::vec3(0.35f, 0.8f, -0.45f));
        glm::vec3 lightColor(1.0f, 0.97f, 0.92f);
        for (const Ref<Light>& l : world.lights.items)
            if (Light* light = l.get(); light && light->isActiveAndEnabled()) {
                toLight = -light->transform().forward();
                lightColor = glm::vec3(light->color) * light->intensity;
                break;
            }
        // The third value multiplies the result in fogAt, so 0 turns fog off. With a start of 20
        // and an end of 60, a point 30 away is (30 - 20) / 40 = 0.25 fogged.
        glm::vec3 fog(rs.fogStart, rs.fogEnd, rs.fog ? 1.0f : 0.0f);
        glm::vec3 fogColor(rs.fogColor);

        // Opaque meshes.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);  // outward normals by cross(b - a, c - a) wind clockwise on screen here
        glDisable(GL_BLEND);
        Program& mp = d.mesh;
        glUseProgram(mp.id);
        mp.set("uViewProj", viewProj);
        mp.set("uCamPos", camPos);
        mp.set("uToLight", toLight);
        mp.set("uLightColor", lightColor);
        mp.set("uAmbient", glm::vec3(rs.ambientColor));
        mp.set("uFogColor", fogColor);
        mp.set("uFog", fog);
        mp.set("uTex", 0);
        mp.set("uSilhouette", 0.0f);
        glEnable(GL_STENCIL_TEST);
        // The stencil changes just where the depth test passes. A wall in front of a ground thus
        // overwrites its 1 with 0, and the ground-only marks later stay off the wall.
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);  // what is drawn in front marks the stencil as its own
        d.drawBatches(d.meshBatches, false, false, stats_);
        // What must never be lost from view (the character, the hole): first its copy where the scene
        // already drawn stands in front of it (depth greater, nothing written, so its own parts do not hide
        // each other), then the thing itself where it is in front.
        glDepthFunc(GL_GREATER);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        mp.set("uSilhouette", kSilhouetteOpacity);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);  // a silhouette covers nothing
        d.drawBatches(d.meshBatches, false, true, stats_);
        // Back to the opaque state for the second drawing. A missed reset would show at once: with
        // GL_GREATER the object would again appear just behind others, and with the silhouette
        // still on it would stay flat.
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        mp.set("uSilhouette", 0.0f);
        glDisable(GL_BLEND);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        d.drawBatches(d.meshBatches, false, true, stats_);
        // Stays in force for the transparent passes further down, which test the stencil but must
        // leave the ground marks as they are.
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glDisable(GL_STENCIL_TEST);

        // The sky fills what no mesh covered.
        if (Material* sky = rs.skybox) {
            // The sky's depth equals the cleared 1, which GL_LESS would reject everywhere.
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            // The sky's triangle winds counterclockwise, which counts as the back with GL_CW as
            // the front, so culling would remove it.
            glDisable(GL_CULL_FACE);
            glUseProgram(d.sky.id);
            d.sky.set("uInvViewProj", glm::inverse(viewProj));
            d.sky.set("uCamPos", camPos);
            d.sky.set("uHorizon", glm::vec3(sky->color));
            d.sky.set("uTop", glm::vec3(sky->topColor));
            glBindVertexArray(d.skyVao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glBindVertexArray(0);
            ++stats_.drawCalls;
            glDepthFunc(GL_LESS);
        }

        // Blended passes: depth tested, not written.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pulls the shadows slightly towards the camera. They lie flat on the surface, and without
        // the offset their depths would fight with it and flicker.
        glPolygonOffset(-2.0f, -2.0f);
        Program& dp = d.disc;
        glUseProgram(dp.id);
        dp.set("uViewProj", viewProj);
        dp.set("uCamPos", camPos);
        dp.set("uCamRight", camRot * glm::vec3(1, 0, 0));
        dp.set("uCamUp", camRot * glm::vec3(0, 1, 0));
        dp.set("uFogColor", fogColor);
        dp.set("uFog", fog);
        dp.set("uFlat", 1.0f);
        // After the opaque meshes that receive the shadows and before the transparent ones, which
        // are then blended over them.
        d.drawShadows(rs.shadowStrength, stats_);
        glDisable(GL_POLYGON_OFFSET_FILL);

        glEnable(GL_CULL_FACE);
        glUseProgram(mp.id);
        // Needed for the ground-only batches, which pass just where the stencil still holds 1.
        glEnable(GL_STENCIL_TEST);
        d.drawBatches(d.meshBatches, true, false, stats_);
        d.drawBatches(d.meshBatches, true, true, stats_);
        glDisable(GL_STENCIL_TEST);
        // The particle quads wind counterclockwise on screen and would be culled as back faces.
        glDisable(GL_CULL_FACE);

        // The camera and fog uniforms set for the shadows are still stored in the disc program, so
        // uFlat is the one that changes.
        glUseProgram(dp.id);
        dp.set("uFlat", 0.0f);
        d.drawParticles(world, stats_);

        // Has to come before drawUi, which uploads uiWorld as it is at that moment.
        worldLabels(world, *cam, d.glyphs, d.uiWorld);
        d.drawUi(d.uiWorld, viewProj, true, stats_);
    }

    // Maps pixels straight to the screen, with the origin at the bottom left and y up. It stands
    // outside the camera block so that menus draw without a camera.
    d.drawUi(d.uiScreen, glm::ortho(0.0f, screen.x, 0.0f, screen.y, -10000.0f, 10000.0f), false, stats_);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Comes after the last draw, when the frame is complete.
    writePendingCaptures();
}

// Works on what the framebuffer holds at the call, so a frame has to be rendered first.
bool GlRenderer::capture(const std::string& pngPath) { return writeFramebufferPng(pngPath, Engine::get().screen); }

// ---------------------------------------------------------------------------------------------------------
// Id pictures
namespace {
// Spreads the low 24 bits over r, g and b, eight bits each, lowest in red: 300 = 1 * 256 + 44
// becomes (44, 1, 0) / 255. Bits above 24 are lost, so ids must stay below 16777216. readIdPicture
// is the way back.
glm::vec4 idColor(uint32_t id) {
    return glm::vec4(float(id & 255u), float((id >> 8) & 255u), float((id >> 16) & 255u), 255.0f) / 255.0f;
}
}  // namespace

void GlRenderer::Impl::paintIds(UIGeometry& g, const std::function<uint32_t(const UIRun&, float)>& idOf) {
    // The ids are settled before any colour changes, because runOpacity is given the geometry,
    // whose alphas the next loop sets to 0. Without a callback the ids stay 0 and nothing is
    // painted.
    std::vector<uint32_t> ids(g.runs.size());
    for (size_t r = 0; r < g.runs.size(); ++r)
        ids[r] = idOf ? idOf(g.runs[r], runOpacity(g, g.runs[r])) : 0;
    for (UIVertex& v : g.vertices) v.color.a = 0.0f;  // what no run claims drops out
    for (size_t r = 0; r < g.runs.size(); ++r) {
        glm::vec4 c = ids[r] ? idColor(ids[r]) : glm::vec4(0.0f);
        // Where runs share a vertex the later run's id stands. Id 0 leaves alpha at 0, which the
        // shader discards in id mode.
        for (uint32_t i = g.runs[r].first; i < g.runs[r].first + g.runs[r].count; ++i) g.vertices[i].color = c;
    }
}

// Draws the scene into the current framebuffer with ids for colours, following render's visibility
// rules so that a pixel names what is seen there. readIdPicture then fetches the result. Sky,
// shadows and particles have no ids and are left out. The counts go to a local FrameStats, so the
// stats of the last real frame stay.
void GlRenderer::renderIds(Scene& scene, const IdPaint& paint) {
    Impl& d = *impl_;
    FrameStats stats;
    glm::vec2 screen;
    // Cleared to zero, so a pixel nothing was drawn on reads as id 0.
    if (!d.startFrame(scene, glm::vec4(0.0f), screen)) return;
    if (Camera* cam = mainCamera(scene)) {
        RenderWorld& world = scene.system<RenderWorld>();
        const Transform& ct = cam->transform();
        glm::mat4 viewProj = cam->projectionMatrix(screen.x / screen.y) * viewMatrixFor(ct.position(), ct.rotation());
        // Shrinks the picture about its middle after projection: with a zoom of 2, a point at the
        // screen's edge (x = 1) lands at 0.5 and what lay outside comes into view. The frustum is
        // built from the changed matrix, so those objects are not culled.
        if (paint.zoom != 1.0f) viewProj = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / paint.zoom, 1.0f / paint.zoom, 1.0f)) * viewProj;
        Frustum frustum(viewProj);
        // Batches of their own, so that meshBatches keeps what the last rendered frame collected.
        d.idBatches.startFrame();
        if (paint.mesh)
            for (const Ref<MeshRenderer>& ref : world.meshRenderers.items) {
                MeshRenderer* r = ref.get();
                if (!r || !r->isActiveAndEnabled()) continue;
                uint32_t id = paint.mesh(*r);
                std::shared_ptr<Mesh> m = r->sharedMesh();
                // A see-through mesh drawn at less than half its opacity lets what is behind it be seen.
                if (!id || !m || m->indices().empty() || r->color().a < 0.5f) continue;
                const glm::mat4& model = r->transform().localToWorld();
                Aabb local = meshBounds(*m);
                // Culled before gpuMesh is asked, so a mesh out of view costs no upload.
                if (frustum.outside(transformBounds(model, local.lo, local.hi))) continue;
                // Keyed without a texture and as opaque even for a see-through material: a mesh of
                // half opacity or more then hides what is behind it, and its id stays unmixed.
                BatchKey key{d.gpuMesh(m), 0, true, false, r->showThrough, false, false};
                d.idBatches.slots[d.idBatches.slotFor(key)].instances.push_back({model, idColor(id)});
            }
        d.idBatches.endFrame();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glDisable(GL_BLEND);
        Program& mp = d.mesh;
        glUseProgram(mp.id);
        mp.set("uViewProj", viewProj);
        mp.set("uCamPos", ct.position());
        mp.set("uFog", glm::vec3(0.0f));
        mp.set("uTex", 0);
        mp.set("uSilhouette", 0.0f);
        // Makes kMeshFS return the instance colour before light, texture and fog. Any of these
        // would turn one id into another.
        mp.set("uIdFlat", 1.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, d.white);
        d.drawBatches(d.idBatches, false, false, stats);
        // As drawn: what shows through shows its silhouette where something stands in front of it.
        glDepthFunc(GL_GREATER);
        glDepthMask(GL_FALSE);
        d.drawBatches(d.idBatches, false, true, stats);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        d.drawBatches(d.idBatches, false, true, stats);
        // render() uses the same program and does not set this switch itself; left on, the next
        // frame would come out in flat colours.
        mp.set("uIdFlat", 0.0f);
        glDisable(GL_CULL_FACE);
        worldLabels(world, *cam, d.glyphs, d.uiWorld);
        // Repaints the geometry in place, after the labels have been built and before it is
        // uploaded. What worldGeometry returns then has id colours until the next startFrame.
        d.paintIds(d.uiWorld, paint.ui);
        d.drawUi(d.uiWorld, viewProj, true, stats, true);
    }
    // The interface ignores the zoom and is drawn at its usual place, over the world's ids.
    d.paintIds(d.uiScreen, paint.ui);
    d.drawUi(d.uiScreen, glm::ortho(0.0f, screen.x, 0.0f, screen.y, -10000.0f, 10000.0f), false, stats, true);
    glDepthMask(GL_TRUE);
}

// Refers to the renderer's own scratch, which the next render or renderIds rebuilds; copy what
// must outlast that.
const UIGeometry& GlRenderer::screenGeometry() const { return impl_->uiScreen; }
const UIGeometry& GlRenderer::worldGeometry() const { return impl_->uiWorld; }

// One id per pixel, 0 where nothing was drawn. Rows run from the bottom up, as glReadPixels
// delivers them: pixel (x, y), with y counted from the bottom, is at y * size.x + x. A zero or
// negative size gives an empty result without a GL call.
std::vector<uint32_t> readIdPicture(glm::ivec2 size) {
    std::vector<uint32_t> px(size_t(std::max(size.x, 0)) * size_t(std::max(size.y, 0)));
    if (px.empty()) return px;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (uint32_t& p : px) p &= 0xFFFFFFu;  // little-endian bytes r, g, b, a: the id is the low three
    return px;
}

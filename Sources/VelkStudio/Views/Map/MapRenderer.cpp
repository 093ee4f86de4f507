/*
 * Draws the map's dots as OpenGL point sprites from arrays kept on the CPU. The setters change
 * only those copies and, where a buffer depends on them, set a dirty flag, so they need no GL
 * context; draw later uploads what is flagged, runs the normal pass and, if there are highlights,
 * a second pass on top. State holds both the CPU copies and the GL objects. initialize must have
 * succeeded before draw shows dots; before that, and after release, draw only clears to the
 * background. release leaves the CPU copies alone, so a later initialize brings the same dots
 * back.
 */
#include "VelkStudio/Views/Map/MapRenderer.hpp"

#include <QOpenGLBuffer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstring>

#include "VelkStudio/Composition/Map/MapDots.hpp"

namespace velk {

namespace {

// One source for both programs: the stage and the vertex entry are chosen by
// a define put before it. Positions, colour indices and the masks are vertex
// attributes; the highlight pass reads its own small buffer of position,
// colour index and kind, built on the CPU.
constexpr const char* mapShaderSource = R"GLSL(
const float PEAK_DEFORM = 0.15;
const float INFLATED = 1.15;

uniform vec2 center;
uniform vec2 viewport;
uniform float scale;
uniform float pointSize;
uniform float alpha;
uniform float light;
uniform vec2 hoverDirection;
uniform float hoverAmplitude;
uniform float hoverEffect;
uniform float hoverMinSize;
uniform float maxPointSize;
uniform vec4 palette[48];

#ifdef VERTEX_STAGE
layout(location = 0) in vec2 position;
layout(location = 1) in uint cluster;
layout(location = 2) in uint visible;
layout(location = 3) in uint muted;
layout(location = 4) in uint kind;

flat out vec4 vColour;
flat out float vKind;
flat out float vLight;
flat out vec2 vDirection;
flat out float vAmplitude;
flat out float vEffect;

vec4 clipOf(vec2 world) {
    return vec4((world - center) * scale * 2.0 / viewport, 0.0, 1.0);
}

void vmain() {
    gl_Position = visible == 0u ? vec4(4.0, 4.0, 0.0, 1.0) : clipOf(position);
    gl_PointSize = min(pointSize, maxPointSize);
    vec4 c = vec4(palette[cluster % 48u].rgb, alpha);
    if (muted != 0u) {
        float grey = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        c.rgb = vec3(grey) + 0.2 * (c.rgb - vec3(grey));
        c.a *= 0.45;
    }
    vColour = c;
    vKind = 0.0;
    vLight = light;
    vDirection = vec2(0.0, -1.0);
    vAmplitude = 0.0;
    vEffect = 0.0;
}

void vhigh() {
    gl_Position = clipOf(position);
    float size = pointSize * 1.7;
    if (kind == 2u) size = pointSize * 2.8;
    else if (kind == 3u) size = pointSize * 2.4;
    else if (kind == 4u) size = pointSize * 3.2;
    if (kind == 3u && hoverEffect > 0.5) size = max(pointSize * 2.4, hoverMinSize) * INFLATED;
    gl_PointSize = min(size, maxPointSize);
    vColour = vec4(palette[cluster % 48u].rgb, 1.0);
    vKind = float(kind);
    vLight = light;
    vDirection = hoverDirection;
    vAmplitude = hoverAmplitude;
    vEffect = hoverEffect;
}

void main() { VERTEX_ENTRY(); }
#else
flat in vec4 vColour;
flat in float vKind;
flat in float vLight;
flat in vec2 vDirection;
flat in float vAmplitude;
flat in float vEffect;
out vec4 fragColour;

void fmain() {
    vec2 q = gl_PointCoord - vec2(0.5);
    float rr = length(q);
    if (rr > 0.5) discard;
    vec4 c = vColour;
    vec3 ink = vLight > 0.5 ? vec3(0.06, 0.07, 0.1) : vec3(1.0);
    float r;
    if (vKind > 2.5 && vKind < 3.5 && vEffect > 0.5) {
        vec2 unit = rr > 0.00001 ? q / rr : vec2(0.0, 1.0);
        float e = vAmplitude * PEAK_DEFORM;
        float cosA = dot(unit, vDirection);
        float factor = 1.0 - e * cosA + 0.5 * e * e * (1.0 - cosA * cosA);
        float radius = (0.5 / INFLATED) * factor;
        r = rr / max(radius, 0.0001);
        if (r > 1.0) discard;
        vec2 glintCentre = vDirection * radius * 0.42;
        float d = length(q - glintCentre) / max(radius, 0.0001);
        float g = 1.0 - smoothstep(0.0, 0.28, d);
        c.rgb = c.rgb + (ink - c.rgb) * g * clamp(abs(vAmplitude), 0.0, 1.0) * 0.65;
    } else {
        r = 2.0 * rr;
        if (r > 1.0) discard;
    }
    if (vKind > 3.5 && r > 0.5) c = vec4(1.0, 0.6, 0.05, 1.0);
    else if (vKind >= 2.0 && vKind < 3.5 && r > 0.7) c = vec4(ink, 1.0);
    else if (vKind >= 1.0 && r > 0.82) c = vec4(0.0, 0.0, 0.0, 0.7);
    c.a *= 1.0 - smoothstep(0.85, 1.0, r);
    fragColour = c;
}

void main() { fmain(); }
#endif
)GLSL";

// Desktop OpenGL is asked for by name because the shaders start with #version 330 core, which an
// OpenGL ES context would not accept.
QSurfaceFormat coreFormat() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    return format;
}

// The highlight pass's vertex: what the GPU would otherwise look up by row.
struct HighlightVertex {
    float x = 0, y = 0;
    std::uint8_t cluster = 0;
    std::uint8_t kind = 0;
    std::uint8_t padding[2] = {0, 0};
};
// The attribute pointers set in initialize rely on this layout: x and y in bytes 0 to 7, cluster
// at 8, kind at 9, then two bytes of padding up to the stride of 12.
static_assert(sizeof(HighlightVertex) == 12);

// Compiles the shared source once per stage and links the two. entry names the vertex function
// that main reaches through VERTEX_ENTRY; the fragment stage gets no define and so takes the #else
// half. Returns null when compiling or linking fails.
std::unique_ptr<QOpenGLShaderProgram> buildProgram(const char* entry) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    // GLSL wants #version ahead of everything else, so the defines follow it and the shared source
    // cannot carry it itself.
    const QByteArray head = "#version 330 core\n";
    const QByteArray vertex = head + "#define VERTEX_STAGE\n#define VERTEX_ENTRY " + entry + "\n" + mapShaderSource;
    const QByteArray fragment = head + mapShaderSource;
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link())
        return nullptr;
    return program;
}

}  // namespace

struct MapRenderer::State {
    // CPU copies: the GPU buffers are replaced from them when marked.
    MapDots dots;
    // One flag per array. They start true so that the first upload gives the four dot buffers a
    // store even when there are no dots.
    bool dirtyPositions = true, dirtyClusters = true, dirtyVisible = true, dirtyMuted = true, dirtyHighlights = true;
    // Set by the first setPoints and not cleared again; an empty set of dots is caught by the
    // point count in draw.
    bool hasPoints = false;

    bool ready = false;
    std::unique_ptr<QOpenGLShaderProgram> normal, highlight;
    QOpenGLVertexArrayObject normalArray, highlightArray;
    QOpenGLBuffer positions, clusterBuffer, visibleBuffer, mutedBuffer, highlightBuffer;
    // Entries that passed the range check at the last rebuild, which can be fewer than
    // dots.highlights holds.
    std::size_t highlightCount = 0;
    // The driver's largest point size, read in initialize; both vertex functions clamp
    // gl_PointSize to it.
    float maxPointSize = 64;
    int drawCalls = 0;

    // Replaces the buffer's whole store. With less data than minimum it writes zeros instead, so
    // an attribute does not point at an empty store: without dots, positions gets 8 zero bytes,
    // one vec2. The zeros are only 8 bytes long, so a larger minimum is allowed only where the
    // data is sure to reach it, as for the highlights below.
    void upload(QOpenGLBuffer& buffer, const void* data, std::size_t bytes, std::size_t minimum) {
        static const std::uint64_t zeros = 0;
        buffer.bind();
        // A new store each time: a frame in flight keeps the one it was given.
        if (bytes >= minimum) buffer.allocate(data, static_cast<int>(bytes));
        else buffer.allocate(&zeros, static_cast<int>(minimum));
    }

    // The vertex arrays refer to the buffer objects and not to their stores, so the pointers set
    // once in initialize stay valid when a store is replaced here.
    void uploadMarked() {
        if (dirtyPositions) upload(positions, dots.xy.data(), dots.xy.size() * sizeof(float), 8);
        if (dirtyClusters) upload(clusterBuffer, dots.clusters.data(), dots.clusters.size(), 1);
        if (dirtyVisible) upload(visibleBuffer, dots.visible.data(), dots.visible.size(), 1);
        if (dirtyMuted) upload(mutedBuffer, dots.muted.data(), dots.muted.size(), 1);
        // Highlight vertices carry their own copy of position and colour index, so a change to
        // either one rebuilds them, just as a new highlight list does.
        if (dirtyPositions || dirtyClusters || dirtyHighlights) {
            std::vector<HighlightVertex> vertices;
            vertices.reserve(dots.highlights.size());
            for (const auto& entry : dots.highlights) {
                // Highlights can outlive the dots they were set for. With 100 dots an entry with
                // index 99 is kept and one with index 100 is dropped, since it would read past the
                // arrays.
                if (entry.index >= dots.pointCount) continue;
                const auto dot = static_cast<std::size_t>(entry.index);
                vertices.push_back({dots.xy[2 * dot], dots.xy[2 * dot + 1], dots.clusters[dot],
                                    static_cast<std::uint8_t>(entry.kind), {0, 0}});
            }
            highlightCount = vertices.size();
            if (!vertices.empty()) upload(highlightBuffer, vertices.data(), vertices.size() * sizeof(HighlightVertex), 12);
        }
        dirtyPositions = dirtyClusters = dirtyVisible = dirtyMuted = dirtyHighlights = false;
    }

    // Uniforms belong to a program, so each pass sets them on its own one. Both get the same list;
    // a name that is not active in the linked program is ignored.
    void setUniforms(QOpenGLShaderProgram& program, const MapUniforms& u) {
        program.bind();
        // The vertex shader maps a world x to (x - center) * scale * 2 / viewport. With center
        // 100, scale 2 and viewport 800, x = 300 gives 200 * 2 * 2 / 800 = 1, the right edge, so
        // scale is viewport units per world unit.
        program.setUniformValue("center", u.center[0], u.center[1]);
        program.setUniformValue("viewport", u.viewport[0], u.viewport[1]);
        program.setUniformValue("scale", u.scale);
        // The normal dot's diameter, which the highlight pass multiplies by kind. At 10, kind 2
        // gives 28 and kind 4 gives 32; kind 3 with the hover effect on and hoverMinSize 30 gives
        // max(24, 30) * 1.15 = 34.5. The result is capped at maxPointSize.
        program.setUniformValue("pointSize", u.pointSize);
        program.setUniformValue("alpha", u.alpha);
        program.setUniformValue("light", u.light);
        program.setUniformValue("hoverDirection", u.hoverDirection[0], u.hoverDirection[1]);
        program.setUniformValue("hoverAmplitude", u.hoverAmplitude);
        program.setUniformValue("hoverEffect", u.hoverEffect);
        program.setUniformValue("hoverMinSize", u.hoverMinSize);
        program.setUniformValue("maxPointSize", maxPointSize);
        // Sent as vec4 values, so MapRGBA has to stay four packed floats and mapPaletteSize has to
        // match palette[48] in the shader. The shader takes the index modulo 48: index 50 uses
        // colour 2.
        program.setUniformValueArray("palette", reinterpret_cast<const GLfloat*>(dots.palette.data()),
                                     static_cast<int>(mapPaletteSize), 4);
    }
};

bool MapRenderer::openGLAvailable() {
    // These platforms can still make a context (offscreen through GLX when a
    // display is set) but cannot show a QOpenGLWidget, which then draws nothing.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    // A throwaway context that is not made current. create can succeed with an older version than
    // was asked for, so the version really obtained is checked: 3.2 fails, 3.3 and 4.0 pass.
    QOpenGLContext context;
    context.setFormat(coreFormat());
    if (!context.create()) return false;
    const auto format = context.format();
    return format.majorVersion() > 3 || (format.majorVersion() == 3 && format.minorVersion() >= 3);
}

MapRenderer::MapRenderer() : state_(std::make_unique<State>()) {}

MapRenderer::~MapRenderer() = default;

const char* MapRenderer::shaderSource() { return mapShaderSource; }

// The order matters: the buffers are made and filled first, then each vertex array records the
// buffer that is bound when its pointer is set. ready comes last, so an early return on a first
// run leaves draw clearing the frame only.
bool MapRenderer::initialize() {
    auto& s = *state_;
    auto* context = QOpenGLContext::currentContext();
    if (!context) return false;
    s.normal = buildProgram("vmain");
    s.highlight = buildProgram("vhigh");
    if (!s.normal || !s.highlight) return false;
    auto* gl = context->extraFunctions();
    GLfloat range[2] = {1, 64};
    gl->glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    s.maxPointSize = range[1];
    for (auto* buffer : {&s.positions, &s.clusterBuffer, &s.visibleBuffer, &s.mutedBuffer, &s.highlightBuffer}) {
        *buffer = QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
        buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
        if (!buffer->create()) return false;
    }
    if (!s.normalArray.create() || !s.highlightArray.create()) return false;
    // New buffers are empty whatever the earlier ones held, so everything is sent again from the
    // CPU copies.
    s.dirtyPositions = s.dirtyClusters = s.dirtyVisible = s.dirtyMuted = s.dirtyHighlights = true;
    s.uploadMarked();

    s.normalArray.bind();
    s.positions.bind();
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    const std::pair<QOpenGLBuffer*, GLuint> bytes[] = {{&s.clusterBuffer, 1}, {&s.visibleBuffer, 2}, {&s.mutedBuffer, 3}};
    for (const auto& [buffer, location] : bytes) {
        buffer->bind();
        gl->glEnableVertexAttribArray(location);
        gl->glVertexAttribIPointer(location, 1, GL_UNSIGNED_BYTE, 0, nullptr);
    }
    s.normalArray.release();

    // Locations 2 and 3 stay off because vhigh reads neither visible nor muted: a highlighted dot
    // is drawn in full colour even where the normal pass hides or greys it.
    s.highlightArray.bind();
    s.highlightBuffer.bind();
    const auto stride = static_cast<GLsizei>(sizeof(HighlightVertex));
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribIPointer(1, 1, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(HighlightVertex, cluster)));
    gl->glEnableVertexAttribArray(4);
    gl->glVertexAttribIPointer(4, 1, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(HighlightVertex, kind)));
    s.highlightArray.release();
    s.ready = true;
    return true;
}

// The dirty flags need no change here, because initialize marks everything again.
void MapRenderer::release() {
    auto& s = *state_;
    s.ready = false;
    s.normal.reset();
    s.highlight.reset();
    s.normalArray.destroy();
    s.highlightArray.destroy();
    for (auto* buffer : {&s.positions, &s.clusterBuffer, &s.visibleBuffer, &s.mutedBuffer, &s.highlightBuffer})
        buffer->destroy();
}

int MapRenderer::lastFrameDrawCalls() const { return state_->drawCalls; }

void MapRenderer::draw(int width, int height) {
    // Runs before any state is read, so a setter called from it takes effect in this same frame.
    onFrame();
    auto& s = *state_;
    // Reset ahead of the early returns, so a frame that only clears reports 0.
    s.drawCalls = 0;
    auto* context = QOpenGLContext::currentContext();
    if (!context) return;
    auto* gl = context->extraFunctions();
    const MapRGBA clear = MapTheme::background(s.dots.light);
    gl->glViewport(0, 0, width, height);
    // Colours are written as they stand and dots overlap in drawing order. Both switches are set
    // on each frame because other drawing in this context, such as a QPainter's, may change them.
    gl->glDisable(GL_FRAMEBUFFER_SRGB);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glClearColor(clear.r, clear.g, clear.b, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (!s.ready || !s.hasPoints || s.dots.pointCount < 1) return;
    // Has to come before the passes, since it also sets highlightCount, which decides whether the
    // second one runs.
    s.uploadMarked();

    MapUniforms u = uniformsProvider();
    // Replaces the provider's value, so the shader's ink follows the same theme as the background
    // cleared above.
    u.light = s.dots.light ? 1.0f : 0.0f;
    // Without this GL ignores gl_PointSize and uses one fixed size.
    gl->glEnable(GL_PROGRAM_POINT_SIZE);
    gl->glEnable(GL_BLEND);
    gl->glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors to keep the frame opaque. Over a background alpha of 1, a dot of
    // 0.5 gives 0.5 + 1 * 0.5 = 1; with GL_SRC_ALPHA here too it would give 0.25 + 0.5 = 0.75, a
    // partly transparent frame.
    gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    s.setUniforms(*s.normal, u);
    s.normalArray.bind();
    gl->glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(s.dots.pointCount));
    ++s.drawCalls;
    s.normalArray.release();

    if (s.highlightCount > 0) {
        s.setUniforms(*s.highlight, u);
        s.highlightArray.bind();
        gl->glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(s.highlightCount));
        ++s.drawCalls;
        s.highlightArray.release();
    }
    // Unbinds whichever program is current, so it also serves a frame without a second pass.
    s.highlight->release();
    gl->glDisable(GL_BLEND);
}

// draw reads pointCount entries from each of the four dot buffers, so the masks are sent again
// along with the positions. The highlight list is kept, and its vertices are rebuilt because the
// positions are marked.
void MapRenderer::setPoints(std::span<const float> xy, std::span<const std::uint8_t> clusters) {
    auto& s = *state_;
    s.dots.setPoints(xy, clusters);
    s.hasPoints = true;
    s.dirtyPositions = s.dirtyClusters = s.dirtyVisible = s.dirtyMuted = true;
}

void MapRenderer::setColorIndices(std::span<const std::uint8_t> clusters) {
    state_->dots.setColorIndices(clusters);
    state_->dirtyClusters = true;
}

// A dot whose visible byte is 0 is still part of the draw call, but the shader places it at clip
// position 4, 4, outside the view, so the other dots keep their indices.
void MapRenderer::setVisibility(const std::optional<BitSet>& mask) {
    state_->dots.setVisibility(mask);
    state_->dirtyVisible = true;
}

// A muted dot keeps a fifth of its colour's distance from grey and 0.45 of its alpha: 0.8 becomes
// 0.36.
void MapRenderer::setUnavailable(const std::optional<BitSet>& mask) {
    state_->dots.setUnavailable(mask);
    state_->dirtyMuted = true;
}

// Needs no flag: the palette is a uniform and is sent with each pass.
void MapRenderer::setPalette(const std::optional<std::vector<MapRGBA>>& colours) { state_->dots.setPalette(colours); }

// Replaces the whole list. Indices are checked at upload, against the dots present at that moment,
// and not here.
void MapRenderer::setHighlights(std::vector<HighlightEntry> entries) {
    state_->dots.highlights = std::move(entries);
    state_->dirtyHighlights = true;
}

void MapRenderer::setLight(bool light) { state_->dots.setLight(light); }

}  // namespace velk

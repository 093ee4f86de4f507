// OpenGL frames of the sound map on a real context (run under xvfb-run; on
// Mesa's software renderer the figures are the CPU's), each beside a frame
// that only clears, in the same run.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkStudio/Views/Map/MapRenderer.hpp"

namespace {

// Member order matters: members are destroyed in reverse, so the framebuffer goes first, while its
// context still exists and is current.
struct MapGLBench {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;

    // Stops at the first step that fails. On success the context is left current and the
    // framebuffer bound, so later draws land in it.
    bool start() {
        // Qt keeps references to argc and argv, so they are static and outlive this call. The
        // application stays for the process, and a second run finds it.
        static int argc = 1;
        static char name[] = "VelkMapGLBenchmarks";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
        if (!velk::MapRenderer::openGLAvailable()) return false;
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (!context->create()) return false;
        surface = std::make_unique<QOffscreenSurface>();
        // The surface takes the format the context really got, which may differ from the one
        // requested, so that makeCurrent can match them.
        surface->setFormat(context->format());
        surface->create();
        if (!context->makeCurrent(surface.get())) return false;
        framebuffer = std::make_unique<QOpenGLFramebufferObject>(1600, 1200);
        return framebuffer->bind();
    }
};

void BM_MapGLFrame(benchmark::State& state) {
    MapGLBench gl;
    if (!gl.start()) {
        state.SkipWithError("no OpenGL 3.3 context on this display");
        return;
    }
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<float> xy;
    std::vector<std::uint8_t> colours;
    std::mt19937 random(42);
    std::normal_distribution<float> spread(0, 1);
    for (std::size_t i = 0; i < count; ++i) {
        // The step is about a twelfth of a turn, giving twelve clumps on a circle of radius 5. Dot
        // 3 has angle 1.5708, so its clump is centred near (0, 5), and dot 15 joins it with the
        // same colour.
        const float angle = static_cast<float>(i % 12) * 0.5236f;
        xy.push_back(5 * std::cos(angle) + spread(random));
        xy.push_back(5 * std::sin(angle) + spread(random));
        colours.push_back(static_cast<std::uint8_t>(i % 12));
    }
    velk::MapRenderer renderer;
    if (!renderer.initialize()) {
        state.SkipWithError("the map's program did not build");
        return;
    }
    velk::MapUniforms u;
    u.viewport[0] = 800;
    u.viewport[1] = 600;
    u.scale = 40;
    u.pointSize = 4.4f;
    // Captures u by reference, so u must stay alive for as long as the renderer draws.
    renderer.uniformsProvider = [&] { return u; };
    renderer.setHighlights({{1, 2}, {2, 3}, {3, 4}});
    auto* functions = gl.context->functions();
    velk::MapRenderer empty;
    empty.initialize();
    const double clearSeconds = velk::bench::bestSeconds(
        [&] {
            empty.draw(1600, 1200);
            // Waits for the drawing to complete; without it the timing would cover little more
            // than issuing the commands.
            functions->glFinish();
        },
        10);
    renderer.setPoints(xy, colours);
    renderer.draw(1600, 1200);  // the upload, outside the timing
    functions->glFinish();
    const double frameSeconds = velk::bench::bestIterationSeconds(state, [&] {
        renderer.draw(1600, 1200);
        functions->glFinish();
    });
    // Released while the context is still current, before gl is destroyed.
    renderer.release();
    empty.release();
    state.counters["frame_ms"] = frameSeconds * 1e3;
    state.counters["clear_ms"] = clearSeconds * 1e3;
    state.counters["ratio_to_clear"] = frameSeconds / clearSeconds;
}
BENCHMARK(BM_MapGLFrame)->ArgName("dots")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

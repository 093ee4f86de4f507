/*
 * Turns a symbol name into a tinted icon: the table gives a source, file() finds its SVG on disk,
 * renderer() parses it and pixmap() draws it at the screen's scale. Two caches last as long as the
 * process, one of parsed files by symbol and one of finished pixmaps by symbol, tint, size and
 * scale. A failure at any step travels on as an empty optional, a null renderer and at last a null
 * pixmap or icon, with no error raised. The caches have no lock, so calls belong on the GUI
 * thread, which QPixmap needs anyway.
 */
#include "VelkStudio/Views/SymbolIcons.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cstdlib>
#include <memory>
#include <string>

#include "VelkStudio/Views/Support/AppResources.hpp"

namespace velk {

namespace {

// Where a symbol comes from: an Adwaita icon ("actions/media-playback-start")
// or one of ours ("own:waveform-circle").
struct Entry {
    std::string_view symbol;
    // The prefix decides who resolves it. After "own:" comes a file name in the Icons resource
    // folder, without its extension; anything else is a path below Adwaita's scalable folder,
    // without the "-symbolic.svg" ending.
    std::string_view source;
};

// Symbols may share a source, as the two warning triangles do; each still gets its own parsed
// copy, because renderer() caches by symbol. The views point at string literals, so they stay
// valid for the whole run.
constexpr Entry entries[] = {
    {"play.fill", "actions/media-playback-start"},
    {"stop.fill", "actions/media-playback-stop"},
    {"pause.fill", "actions/media-playback-pause"},
    {"record.circle", "actions/media-record"},
    {"repeat", "status/media-playlist-repeat"},
    {"exclamationmark.triangle", "status/dialog-warning"},
    {"exclamationmark.triangle.fill", "status/dialog-warning"},
    {"wifi.exclamationmark", "status/network-wireless-no-route"},
    {"magnifyingglass", "actions/system-search"},
    {"folder", "places/folder"},
    {"folder.badge.plus", "actions/folder-new"},
    {"plus", "actions/list-add"},
    {"trash", "places/user-trash"},
    {"star", "status/non-starred"},
    {"star.fill", "status/starred"},
    {"eject", "actions/media-eject"},
    {"externaldrive", "devices/drive-removable-media"},
    {"externaldrive.fill.badge.checkmark", "devices/drive-removable-media"},
    {"sdcard", "devices/media-flash"},
    {"sdcard.fill", "devices/media-flash"},
    {"sidebar.leading", "actions/sidebar-show"},
    {"sidebar.trailing", "actions/sidebar-show-right"},
    {"info.circle", "actions/help-about"},
    {"ellipsis.circle", "actions/view-more"},
    {"arrow.uturn.backward", "actions/edit-undo"},
    {"speaker.wave.2", "status/audio-volume-high"},
    {"speaker.slash.fill", "status/audio-volume-muted"},
    {"speaker.wave.1.fill", "status/audio-volume-low"},
    {"speaker.wave.2.fill", "status/audio-volume-medium"},
    {"speaker.wave.3.fill", "status/audio-volume-high"},
    {"square.grid.4x3.fill", "actions/view-app-grid"},
    {"slider.horizontal.3", "own:slider-horizontal-3"},
    {"pianokeys", "own:pianokeys"},
    {"dial.medium", "own:dial-medium"},
    {"play.circle", "own:play-circle"},
    {"map", "actions/find-location"},
    {"mappin", "actions/mark-location"},
    {"mappin.and.ellipse", "actions/mark-location"},
    // The Species settings tab's "Use My Location".
    {"location", "actions/find-location"},
    {"arrow.up.left.and.arrow.down.right", "actions/view-fullscreen"},
    {"list.bullet", "actions/view-list"},
    {"square.grid.2x2", "actions/view-grid"},
    {"square.grid.3x3", "actions/view-app-grid"},
    {"square.and.arrow.up", "actions/document-send"},
    {"xmark", "ui/window-close"},
    {"chevron.left", "actions/go-previous"},
    {"chevron.right", "actions/go-next"},
    // The effects drawer's rescan and its cards' remove buttons.
    {"arrow.clockwise", "actions/view-refresh"},
    {"minus.circle", "actions/list-remove"},
    {"waveform", "mimetypes/audio-x-generic"},
    {"waveform.circle", "own:waveform-circle"},
    {"circle.hexagongrid", "own:circle-hexagongrid"},
    {"arrow.up.forward.app", "own:arrow-up-forward-app"},
    // The filter bar's.
    {"mic", "devices/audio-input-microphone"},
    {"shuffle", "status/media-playlist-shuffle"},
    {"record.circle.fill", "actions/media-record"},
    {"music.note", "emblems/emblem-music"},
    {"face.smiling", "emotes/face-smile"},
    {"xmark.circle.fill", "own:xmark-circle-fill"},
    // The stop sign of a name or a plan that cannot be used.
    {"xmark.octagon", "own:xmark-octagon"},
    {"xmark.octagon.fill", "own:xmark-octagon-fill"},
    {"plus.circle", "own:plus-circle"},
    {"line.3.horizontal.decrease", "own:line-3-horizontal-decrease"},
    {"metronome", "own:metronome"},
    {"tag", "own:tag"},
    {"waveform.badge.magnifyingglass", "own:waveform-badge-magnifyingglass"},
    {"clock", "actions/document-open-recent"},
    {"clock.arrow.circlepath", "actions/view-refresh"},
    {"eye.slash", "actions/view-conceal"},
    {"flame", "own:flame"},
    {"circle.dashed", "own:circle-dashed"},
    {"play.slash", "own:play-slash"},
    {"folder.badge.questionmark", "own:folder-badge-questionmark"},
    // Adwaita has no filter symbol: lines shortening downwards read as one.
    {"line.3.horizontal.decrease.circle", "actions/view-sort-descending"},
    {"rectangle.stack", "actions/view-paged"},
    {"photo.badge.plus", "actions/insert-image"},
    // Library rows, drive browsers and the duplicates sheet.
    {"chevron.down", "actions/go-down"},
    {"waveform.slash", "own:waveform-slash"},
    {"circle.grid.3x3.fill", "own:circle-grid-3x3-fill"},
    {"square.stack.3d.up", "own:square-stack-3d-up"},
    {"tray.2", "own:tray-2"},
    {"doc.questionmark", "status/dialog-question"},
    {"checkmark.circle", "emblems/emblem-ok"},
    // The mood menu of several samples: a mood only some of them have.
    {"minus", "actions/list-remove"},
    // The sample editor's waveform: cursors, handles and the start marker.
    {"scissors", "actions/edit-cut"},
    {"arrow.left.and.right", "own:arrow-left-and-right"},
    {"triangleshape.fill", "own:triangleshape-fill"},
    {"arrowtriangle.right.fill", "own:arrowtriangle-right-fill"},
    {"arrowtriangle.left.fill", "own:arrowtriangle-left-fill"},
    // The sample editor panel: the spectrogram display, zoom, instructions, the compact strip and cue rows.
    {"chart.bar.xaxis", "own:chart-bar-xaxis"},
    {"minus.magnifyingglass", "actions/zoom-out"},
    {"plus.magnifyingglass", "actions/zoom-in"},
    {"questionmark.circle", "own:questionmark-circle"},
    {"waveform.path.badge.plus", "own:waveform-path-badge-plus"},
    {"minus.circle", "own:minus-circle"},
    // Species kinds, on the tag rail and in the inspector's species sections.
    {"bird", "own:bird"},
    {"ant", "own:ant"},
    {"pawprint", "own:pawprint"},
    {"lizard", "own:lizard"},
    {"fish", "own:fish"},
    {"tree", "own:tree"},
    // The drum track rows' sound buttons.
    {"dice", "own:dice"},
    {"lock.fill", "status/system-lock-screen"},
    {"lock.open", "status/changes-allow"},
    {"arrow.left.arrow.right.square", "own:arrow-left-arrow-right-square"},
    // The settings window's tabs and the Sidebar tab's chevrons.
    {"gearshape", "emblems/emblem-system"},
    {"sidebar.left", "actions/sidebar-show"},
    {"arrow.down.circle", "own:arrow-down-circle"},
    {"hand.raised", "legacy/preferences-system-privacy"},
    {"gearshape.2", "actions/system-run"},
    {"chevron.up", "actions/go-up"},
};

// Goes through the data folders in order and gives the first match: "actions/list-add" under
// /usr/share is looked for as /usr/share/icons/Adwaita/scalable/actions/list-add-symbolic.svg.
std::optional<std::filesystem::path> adwaita(std::string_view relative) {
    std::string dirs = "/usr/local/share:/usr/share";
    // A variable that is set but empty counts as unset and leaves the default folders in place.
    if (const char* env = std::getenv("XDG_DATA_DIRS"); env && *env) dirs = env;
    std::size_t start = 0;
    // For "/a:/b", five characters long, the first round takes 0 to 2; the second finds no colon,
    // so min() ends it at 5. That puts start at 6, past the size, and the loop stops.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path base = dirs.substr(start, end - start);
        // Moves on before the checks below, so that skipping an entry cannot repeat it for ever.
        start = end + 1;
        // Relative entries are passed over; they would make the result depend on the working
        // directory.
        if (base.empty() || !base.is_absolute()) continue;
        const auto file = base / "icons/Adwaita/scalable" / (std::string(relative) + "-symbolic.svg");
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

}  // namespace

// One name per entry in table order, whether or not a file for it exists on this machine.
std::vector<std::string_view> SymbolIcons::names() {
    std::vector<std::string_view> result;
    for (const auto& entry : entries) result.push_back(entry.symbol);
    return result;
}

// Looks on disk at each call; caching is left to renderer(). An unknown symbol and a known one
// whose file is absent both give nullopt.
std::optional<std::filesystem::path> SymbolIcons::file(std::string_view symbol) {
    for (const auto& entry : entries) {
        if (entry.symbol != symbol) continue;
        constexpr std::string_view own = "own:";
        // For "own:bird" the four-character prefix is cut off and "Icons/bird.svg" is looked up.
        if (entry.source.substr(0, own.size()) == own) {
            return AppResources::find("Icons/" + std::string(entry.source.substr(own.size())) + ".svg");
        }
        return adwaita(entry.source);
    }
    return std::nullopt;
}

namespace {

// Each symbol's file is read and parsed once, however many tints and sizes
// it is drawn in; none for a symbol without a file that reads.
QSvgRenderer* renderer(std::string_view symbol) {
    // Shared pointers because QHash needs values it can copy. Entries are never removed, so the
    // raw pointer handed out stays good even when the table grows.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> parsed;
    const QString key = QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size()));
    // A stored null is a hit too: a symbol that failed once is not tried again while the program
    // runs.
    if (const auto found = parsed.constFind(key); found != parsed.constEnd()) return found->get();
    std::shared_ptr<QSvgRenderer> made;
    if (const auto path = SymbolIcons::file(symbol)) {
        made = std::make_shared<QSvgRenderer>(QString::fromStdString(path->string()));
        // A file that does not parse is treated just like one that is missing.
        if (!made->isValid()) made.reset();
    }
    parsed.insert(key, made);
    return made.get();
}

}  // namespace

QPixmap SymbolIcons::pixmap(std::string_view symbol, const QColor& tint, int size) {
    static QHash<QString, QPixmap> cache;
    // The application's ratio is the highest among its screens; without an application object the
    // icon is drawn at 1.
    const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // A key reads like "repeat|#ff3366cc|16|2". The tint includes its alpha, so a faded colour
    // does not pick up the opaque one's pixmap, and a new scale gets a fresh drawing.
    const QString key = QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size())) + QLatin1Char('|') +
                        tint.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(scale);
    if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
    QPixmap result;
    if (QSvgRenderer* svg = renderer(symbol)) {
        // Size 14 at scale 1.25 is 17.5 and rounds to 18 pixels. The lower bound of 1 keeps the
        // image from being null at size 0.
        const int pixels = qMax(1, qRound(size * scale));
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, which would otherwise count as part of the shape.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg->render(&painter);
        // Symbolic icons are one shape: keep its coverage, paint it in the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The tint is scaled by the alpha already there: an edge pixel covered by half becomes
        // half-opaque tint, and an empty one stays clear.
        painter.fillRect(image.rect(), tint);
        // Painting has to be finished before the image is converted.
        painter.end();
        result = QPixmap::fromImage(image);
        // Makes 32 pixels at scale 2 count as 16 in layouts, the size that was asked for.
        result.setDevicePixelRatio(scale);
    }
    // A null result is stored as well, so a symbol that cannot be drawn is tried once per key.
    cache.insert(key, result);
    return result;
}

// A symbol that cannot be drawn gives a null icon, which a caller can test for with isNull().
QIcon SymbolIcons::icon(std::string_view symbol, const QColor& tint, int size) {
    const QPixmap drawn = pixmap(symbol, tint, size);
    return drawn.isNull() ? QIcon() : QIcon(drawn);
}

}  // namespace velk

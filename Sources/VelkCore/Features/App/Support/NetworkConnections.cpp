/*
 * Builds the table that tells the user which connections the app makes, when, what is sent, what
 * is kept and how to avoid it. builtConnections first writes out the full list with host names
 * taken from the settings and the default addresses, then drops the rows the given settings do not
 * offer. all() does this once for the build's own settings and keeps the result, connection()
 * searches that kept table, and rows() makes a new table for other settings. The row ids tie these
 * steps together, as both the filter and the lookup compare them as text.
 */
#include "VelkCore/Features/App/Support/NetworkConnections.hpp"

#include "VelkCore/Features/App/Support/ServiceSettings.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

namespace {

// The host of an address; empty when it has none.
std::string hostOf(std::string_view address) {
    // An address that does not parse gives an empty name and no error, so callers that list the
    // result have to know the address is set.
    const auto parsed = WebAddress::parse(address);
    return parsed ? parsed->host() : std::string();
}

// The host of an address template ("https://tile.example.org/{z}/{x}/{y}.png"),
// whose placeholders are no part of it.
std::string templateHost(std::string_view address) {
    // In the example above "://" is found at 5, so the first 8 characters are kept as the prefix.
    // The rest is cut at its first "/", after the 16 characters of "tile.example.org", and the
    // parser never sees the braces. With no "/", "?" or "#" in the rest, find_first_of returns
    // npos and substr keeps all of it.
    const auto scheme = address.find("://");
    if (scheme == std::string_view::npos) return {};
    const std::string_view rest = address.substr(scheme + 3);
    return hostOf(std::string(address.substr(0, scheme + 3)) + std::string(rest.substr(0, rest.find_first_of("/?#"))));
}

// The rows are written without regard to what the build offers and filtered afterwards, so a text
// may name a host that is empty in this build as long as its row is dropped below. The order of
// the list is the order of the result.
std::vector<NetworkConnection> builtConnections(const ServiceSettings& settings) {
    const std::string product(ProductIdentity::name);
    // The product name is joined in here, while "<version>" stays as literal text for the reader.
    const std::string agent = "(as \"" + product + "/<version>\")";
    const std::string release = hostOf(settings.releases);
    // These shared sentences carry their own spacing: this one ends with a space because row text
    // follows it, while the next two begin with one because they follow row text. Changing one
    // changes each row that uses it.
    const std::string serverLogs = "The release server's logs are deleted after 14 days. ";
    const std::string nothingOfYours = " Nothing about your samples or library.";
    const std::string heldAnHour =
        " Your IP address is held in memory for at most an hour to limit repeated uploads and is never written "
        "down.";
    const std::string hub = hostOf(HubModelList::endpoint());
    // These are the hosts of the default map addresses. A map service the user sets instead is not
    // listed by name, which is why the row's text says that both addresses are settings.
    const std::string tiles = templateHost(MapAddresses::defaultTileAddress());
    const std::string search = templateHost(MapAddresses::defaultSearchAddress());
    const std::string webMap = hostOf(GeoPoint::webMapAddress);
    // Rows are filled by position: id, title, hosts, when it happens, what is sent, what is kept,
    // and how to avoid it. The last is std::nullopt where the row offers no such advice, and the
    // hosts are empty where the app itself names no server, as for "location" and "support-email".
    // Neighbouring literals join before any "+" applies, so a comma lost between two of them would
    // merge two columns.
    std::vector<NetworkConnection> all = {
        {"updates", "Update checks and downloads", {release},
         "When the app opens and once a day while it is open, when you choose Check for Updates…, and when you "
         "click Update.",
         "Your IP address and the app version " + agent + "." + nothingOfYours,
         serverLogs + "The app keeps only the date of the last check.",
         "Turn off automatic update checks; Check for Updates… still works when you ask."},
        {"models", "Model downloads", {release},
         "When you open Settings > Models, choose Download for a model, or use a feature whose model is not on this "
         "computer, which fetches the list of models to show their sizes. Never in the background.",
         "Your IP address and the app version " + agent + ", with the name of the file you asked for." + nothingOfYours,
         serverLogs + "The app keeps only which models are installed, on this computer.",
         "Choose Not Now: nothing is fetched until you ask. The app works without the models, with fewer features."},
        {"model-hub", "Model downloads", {hub},
         "Only when you choose Download for a model in Settings > Models, or in the offer a feature shows when its "
         "model is not on this computer. Never in the background.",
         "Your IP address and the app version " + agent + ", with the names of the model files asked for, to the "
         "Hugging Face hub (" + hub + "), which may send the files from its own download servers." + nothingOfYours,
         "Hugging Face keeps its logs under its own privacy policy. The app keeps only which models are installed, "
         "on this computer.",
         "Choose Not Now: nothing is fetched until you ask. The app works without the models, with fewer features."},
        {"demo-sounds", "Demo sounds", {release},
         "Only when you click Try the Demo Sounds… and choose a folder. Never in the background.",
         "Your IP address and the app version " + agent + ", with the name of the demo archive." + nothingOfYours,
         serverLogs + "The sounds are kept in the folder you chose, on this computer.",
         "Choose Folder… and Not Now fetch nothing. The app works without the demo sounds."},
        {"maps", "Maps and place search", {tiles, search},
         "While a map is on screen (the Places tab, Recorded at, choosing a place, Settings, Species) and when you "
         "search for a place.",
         "Your IP address, the app version " + agent +
             ", the part of the world the map shows, and the words you type into place search. By default they go "
             "to OpenStreetMap's map tiles (" + tiles + ") and its Nominatim place search (" + search +
             "); both addresses are settings.",
         "Whoever runs the map services keeps them under their own rules; for OpenStreetMap that is the "
         "OpenStreetMap Foundation's privacy policy. Map tiles are kept in a cache on this computer. Nothing is "
         "fetched until you open a map.",
         "Maps cannot be switched off without losing Places; no map loads until you open one."},
        {"location", "Finding your location", {}, "Only when you click Use My Location in Settings, Species.",
         "A request for a city-level place to the desktop's location service, GeoClue (on the system bus), under "
         "the desktop id " + std::string(ProductIdentity::id) + ". GeoClue finds the place its own way, "
         "under its own settings, and the app receives only the place.",
         "The place becomes the library's default place for species, on this computer, until you change or "
         "clear it.",
         "Choose a place on the map instead. GeoClue's settings can refuse the app."},
        {"open-in-maps", "Opening a place in Maps", {webMap},
         "Only when you click a recording's map or Open in Maps.",
         "The place's coordinates, as a geo: link handed to your desktop's map application (xdg-open); where none "
         "is set up, to your browser, which opens OpenStreetMap's web map (" + webMap + ").",
         "A map application keeps what its makers say; OpenStreetMap keeps its logs under the OpenStreetMap "
         "Foundation's privacy policy.", std::nullopt},
        {"help", "Help, questions and problem reports", {hostOf(settings.website), "github.com"},
         "Only when you choose " + product + " Help, Ask a Question… or Report a Problem… in the Help menu.",
         "Your browser opens the guide on the website, or GitHub. A problem report starts with the app version, "
         "system version and computer model filled in; nothing is posted until you post it, and what you post is "
         "public.",
         "GitHub keeps what you post until you delete it, under GitHub's terms and privacy statement.", std::nullopt},
        {"support-email", "Email to support", {},
         "Only when you choose Email Support… or Copy Diagnostics and send the email yourself.",
         "What you write, from your own mail app. The draft starts with the app version, system version and "
         "computer model; nothing from your library.",
         "Support keeps emails while helping you and for up to two years after, then deletes them (invoices are "
         "kept as the law requires).",
         std::nullopt},
        {"crash-reports", "Crash reports you choose to send", {settings.crashReportsHost},
         "Only when you click Send in the report window shown after a crash or hang. Nothing is sent automatically.",
         "The report you previewed: app and system versions, computer model and where in the app's code it "
         "stopped. File paths and file names are taken out before you see it.",
         "Reports are deleted after 90 days." + heldAnHour, "Click Don't Send, or Copy Report to email it yourself."},
        {"model-improvement", "Model improvement labels you choose to share", {settings.contributionHost},
         "Only when you click Share My Labels… in Settings > Advanced or in the question shown once after you have "
         "labeled some sounds. Never in the background.",
         "For each sound you labeled by hand: a numeric summary of its sound (an embedding, from which the audio "
         "cannot be rebuilt), the category and moods you chose, the app's own category and confidence, the app "
         "version and the model and vocabulary versions. No audio, file name, folder, fingerprint, date or "
         "identifier.",
         "Stored without anything that identifies you and deleted after 3 years." + heldAnHour,
         "Leave the switch off, or turn it off; the app sends only when you click Share My Labels."},
    };
    // What this build cannot reach it never reaches: those rows go. Help
    // opens the website and GitHub only as far as they are named.
    const auto offered = [&](const NetworkConnection& row) {
        // The ids here must match the ones in the list above exactly. A row whose id matches no
        // test reaches the final return and is shown in every build, so a misspelt or renamed id
        // would turn its condition off without an error.
        if (row.id == "updates") return settings.checksForUpdates();
        // This test and the one for "model-hub" are opposites, so exactly one of the two rows
        // titled "Model downloads" is kept.
        if (row.id == "models") return settings.fetchesFromReleaseServer();
        // Without a release server the models come from the hub's pinned checkpoints.
        if (row.id == "model-hub") return !settings.fetchesFromReleaseServer();
        if (row.id == "demo-sounds") return settings.downloadsDemo();
        // Either one is enough to keep the row; the loop below then narrows its hosts to those the
        // build has.
        if (row.id == "help") return settings.hasWebsite() || settings.hasRepository();
        if (row.id == "support-email") return settings.hasSupportEmail();
        if (row.id == "crash-reports") return settings.sendsCrashReports();
        if (row.id == "model-improvement") return settings.sharesLabels();
        // "maps", "location" and "open-in-maps" end here, as they depend on no setting of the
        // build. A new row that does depend on one needs its own test above.
        return true;
    };
    std::vector<NetworkConnection> kept;
    // Not const, because the help row is changed and kept rows are moved out. The id has to be
    // read before the move, and `all` is not used again after this loop.
    for (auto& row : all) {
        if (!offered(row)) continue;
        if (row.id == "help") {
            // The list names both hosts, so they are cleared before the offered ones are added;
            // otherwise "github.com" could appear twice. With a repository but no website the
            // result is just "github.com". It cannot end up empty, because the row was kept only
            // if one of the two is there.
            row.hosts.clear();
            if (settings.hasWebsite()) row.hosts.push_back(hostOf(settings.website));
            if (settings.hasRepository()) row.hosts.emplace_back("github.com");
        }
        kept.push_back(std::move(row));
    }
    return kept;
}

}  // namespace

// The table is built on the first call and never changed afterwards, so references to it and
// pointers into it stay valid until the program ends.
const std::vector<NetworkConnection>& NetworkConnections::all() {
    static const std::vector<NetworkConnection> rows = builtConnections(ServiceSettings::build());
    return rows;
}

// Makes a new table on each call and leaves the kept one alone, so connection() does not find rows
// that only these settings offer.
std::vector<NetworkConnection> NetworkConnections::rows(const ServiceSettings& settings) {
    return builtConnections(settings);
}

// Returns null for an unknown id and also for a known one whose row this build dropped, so callers
// must check. When the build does not fetch from the release server, for instance, "models" gives
// null and "model-hub" gives a row. The pointer can be kept because it points into the table all()
// holds.
const NetworkConnection* NetworkConnections::connection(std::string_view id) {
    for (const auto& row : all())
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace velk

// velkdev app's sends and drive jobs, as the send sheet and the root's
// confirmations run them: a send opened for samples, a plan sent (the last
// destination then saved as the sheet saves it), a drive set up for a
// profile, a drive's levels matched. The "sends" report gives the send being
// prepared, the last send's answer, the status line, the alert and the
// remembered destination.
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Values/DeviceLastDestination.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velkdev::appdevicesends {

namespace {

// The answer of the last send this run, kept for the report.
struct LastSend {
    bool ran = false;
    // Empty when the send went through, and also when none has run; otherwise the sentence saying
    // why it did not.
    std::optional<std::string> answer;
};
// One record for the whole process, made on first use. sendPlan writes through the reference and
// reportSends reads it later, as steps and reports share no other object for this.
LastSend& lastSend() {
    static LastSend last;
    return last;
}

// A missing key and a null both mean no value, while an empty string stays a value. Anything else
// that is not a string throws from get.
std::optional<std::string> optionalText(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return found->get<std::string>();
}

// {"banks": {set, firstBank, bankName, slots: [[bank, channel] | null], replace, overwrite}}
// | {"pool": {set, subfolder}} | {"joined": {set, firstBank, channel, bankName, name}}
velk::DevicePlan planFrom(const Json& plan) {
    // The keys are tried in the order banks, pool, joined, and the first one found decides; others
    // beside it are ignored.
    if (const auto banks = plan.find("banks"); banks != plan.end()) {
        velk::DevicePlanCases::Banks made;
        made.set = optionalText(*banks, "set");
        // value() falls back only when the key is missing. Unlike optionalText it does not take
        // null for absent: a null here throws a type error.
        made.firstBank = banks->value("firstBank", std::int64_t{1});
        made.bankName = banks->value("bankName", std::string());
        // A null slot is kept as an empty entry, so the positions after it do not shift: [[1, 3],
        // null, [2, 1]] gives three entries with the second one empty. A pair with fewer than two
        // numbers throws from at().
        for (const Json& slot : banks->value("slots", Json::array()))
            made.slots.push_back(slot.is_null() ? std::nullopt
                                                : std::optional<velk::DeviceSlot>(velk::DeviceSlot{slot.at(0), slot.at(1)}));
        made.replace = banks->value("replace", false);
        made.overwrite = banks->value("overwrite", false);
        return made;
    }
    // The subfolder defaults to the empty string, so {"pool": {}} is a complete plan.
    if (const auto pool = plan.find("pool"); pool != plan.end())
        return velk::DevicePlanCases::Pool{optionalText(*pool, "set"), pool->value("subfolder", std::string())};
    // Every field has a default: {"joined": {}} means bank 1, channel 1, no set, no bank name and
    // the name "Joined".
    if (const auto joined = plan.find("joined"); joined != plan.end()) {
        velk::DevicePlanCases::Joined made;
        made.set = optionalText(*joined, "set");
        made.firstBank = joined->value("firstBank", std::int64_t{1});
        made.channel = joined->value("channel", std::int64_t{1});
        made.bankName = joined->value("bankName", std::string());
        made.name = joined->value("name", std::string("Joined"));
        return made;
    }
    throw std::runtime_error("A send plan holds \"banks\", \"pool\" or \"joined\".");
}

Json readPlanFile(const std::string& file) {
    std::ifstream in(file);
    // Parsing runs with exceptions off, so a missing or malformed file gives a discarded value.
    // That is no object either, and all these cases end in the one message below, which names the
    // option and the file.
    const Json plan = Json::parse(in, nullptr, false);
    if (!in || !plan.is_object()) throw std::runtime_error("--send takes a JSON file with a plan: " + file);
    return plan;
}

// Waits until writes, jobs and refreshes have ended.
void settle(AppRun& run) {
    auto& sends = run.area<velk::DeviceSendsCoordinator>();
    auto& drives = run.area<velk::DevicesCoordinator>();
    // Both coordinators have to be idle in the same look; one that has finished does not count
    // while the other still works.
    run.runUntil([&] { return !sends.hasWorkInFlight() && !drives.hasWorkInFlight(); });
}

// Only the ids are required, and at() throws without them. Device and drive stay unset when not
// named, which leaves the choice to the coordinator. The step hands the request over and does not
// wait.
void openSend(AppRun& run, const Json& fields) {
    velk::DeviceSendRequest request;
    request.ids = fields.at("ids").get<std::vector<std::int64_t>>();
    request.device = optionalText(fields, "device");
    request.drive = optionalText(fields, "drive");
    run.area<velk::DeviceSendsCoordinator>().openDeviceSend(request);
}

// The plan is read before anything is touched, so a malformed one throws with the last answer
// still in place.
void sendPlan(AppRun& run, const Json& fields) {
    const velk::DevicePlan plan = planFrom(fields.at("plan"));
    auto& sends = run.area<velk::DeviceSendsCoordinator>();
    // The step's own drive comes first, then the one the open send points at, then the empty
    // string. With no drive in the step and "CARD-1" as the target, the plan goes to "CARD-1".
    const std::string drive = optionalText(fields, "drive").value_or(sends.deviceTarget().drive.value_or(""));
    bool answered = false;
    // Has to come before the send: the callback may answer before sendToDevice returns, and a
    // later reset would wipe that answer. It also drops the answer of an earlier send.
    lastSend() = {true, std::nullopt};
    // The callback writes to locals by reference, so the function must stay here until it has been
    // called. No text means that the send went through.
    sends.sendToDevice(plan, drive, [&](std::optional<std::string> answer) {
        answered = true;
        lastSend().answer = std::move(answer);
    });
    // Waits for the answer only, since whether to save the destination depends on it.
    run.runUntil([&] { return answered; });
    // The sheet remembers where a send that went through went.
    if (answered && !lastSend().answer)
        velk::DeviceLastDestination::after(plan, drive).save(run.area<velk::Preferences>());
    // An answer does not say that jobs and refreshes have ended; the next step and the reports
    // should find the app at rest.
    settle(run);
}

// KEY=PROFILE: planned, confirmed and run as the set-up alert does.
void setUpDrive(AppRun& run, const Json& fields) {
    const std::string key = fields.at("drive").get<std::string>();
    const std::string profileID = fields.at("device").get<std::string>();
    auto& devices = run.area<velk::DevicesState>();
    std::optional<velk::UsbDrive> drive;
    // Drives without a device are searched first, then those that already have one, so a card can
    // also be set up again for another profile.
    for (const velk::UsbDrive& other : devices.otherDrives())
        if (other.id() == key) drive = other;
    if (!drive)
        if (const auto known = devices.drive(key)) drive = known->drive;
    std::optional<velk::DeviceProfile> device;
    // Looks among the profiles the devices state holds, not only the built-in ones.
    for (const velk::DeviceProfile& profile : devices.profiles())
        if (profile.id == profileID) device = profile;
    if (!drive || !device) return;  // as the menu: nothing for a drive or profile not there
    // A request left from before would end the wait below at once, and the wrong drive would be
    // set up.
    devices.setSetUpRequest(std::nullopt);
    run.area<velk::DeviceSendsCoordinator>().requestSetUp(*drive, *device);
    // Planning gives its result through the state: the request appears there once it is ready to
    // be confirmed.
    run.runUntil([&] { return devices.setUpRequest().has_value(); });
    // The request is copied out first, so it stays whole even if running it clears the one in the
    // state. If the wait ended without a request, nothing is run.
    if (const auto request = devices.setUpRequest()) run.area<velk::DeviceSendsCoordinator>().setUp(*request);
    settle(run);
}

// Takes only drives that have a device; a key found just among the other drives does nothing, and
// neither does an unknown one. There is no error in either case, so a report tells the same as
// before the step.
void normalizeDrive(AppRun& run, const Json& fields) {
    const std::string key = fields.at("drive").get<std::string>();
    const auto drive = run.area<velk::DevicesState>().drive(key);
    if (!drive) return;
    run.area<velk::DeviceSendsCoordinator>().submitDriveTask(velk::DriveJob::normalize(*drive));
    settle(run);
}

// Drive, set and bank are optional and become null when unset; pool and poolFolder are always
// written as they are.
Json targetJson(const velk::DeviceTarget& target) {
    return {{"drive", target.drive ? Json(*target.drive) : Json(nullptr)},
            {"set", target.set ? Json(*target.set) : Json(nullptr)},
            {"pool", target.pool},
            {"bank", target.bank ? Json(*target.bank) : Json(nullptr)},
            {"poolFolder", target.poolFolder}};
}

// Gathers from four places: the open session, the kept answer, the messages and the preferences.
// It changes none of them.
void reportSends(AppRun& run, Json& out) {
    const auto& session = run.area<velk::DevicesState>().sendSession();
    out["send"] = session ? Json{{"device", session->device().id},
                                   {"items", session->items()},
                                   {"target", targetJson(session->target())}}
                            : Json(nullptr);
    // Null covers two cases, a send that went through and no send at all.
    out["sendResult"] = lastSend().answer ? Json(*lastSend().answer) : Json(nullptr);
    auto& messages = run.area<velk::MessagesCoordinator>();
    out["status"] = messages.statusMessage();
    out["alert"] = messages.errorMessage() ? Json(*messages.errorMessage()) : Json(nullptr);
    // Loaded from the same preferences sendPlan saves to, so after a refused send it still shows
    // the destination remembered earlier.
    const auto remembered = velk::DeviceLastDestination::load(run.area<velk::Preferences>());
    out["lastDestination"] = remembered ? Json::parse(remembered->json()) : Json(nullptr);
}

// Splits at the first equals sign: "CARD-1=my-profile" gives drive "CARD-1" and device
// "my-profile". A key that itself holds an equals sign therefore cannot be written this way and
// needs the JSON step.
Json keyValueStep(const std::string& text, const char* step) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) throw std::runtime_error("--set-up takes KEY=PROFILE.");
    return {{"step", step}, {"drive", text.substr(0, equals)}, {"device", text.substr(equals + 1)}};
}

// Its order number lies below that of send, which falls back to the target an open send holds.
VELKDEV_APP_STEP({.name = "open-send",
                  .fields = "\"ids\": [ID, ...], \"device\": PROFILE, \"drive\": KEY",
                  .summary = "open the send sheet for those samples, as the Send menu items do",
                  .example = R"({"step": "open-send", "ids": [1, 2], "device": "alm-squid-salmple"})",
                  .run = openSend,
                  .shorthand = {.options = "--open-send ID,... [--device PROFILE] [--drive KEY]",
                                .values = {"--open-send", "--device", "--drive"},
                                .order = 70,
                                .steps = [](const Options& options, const Args&) {
                                    Json steps = Json::array();
                                    // --device and --drive only refine this option; without
                                    // --open-send they make no step.
                                    if (!options.has("--open-send")) return steps;
                                    // "--open-send 1,2 --drive CARD-1" becomes {"step":
                                    // "open-send", "ids": [1, 2], "drive": "CARD-1"}. An option
                                    // not given leaves its key out, which openSend reads as unset.
                                    Json entry{{"step", "open-send"}, {"ids", options.integers(options.required("--open-send"))}};
                                    if (const auto device = options.value("--device")) entry["device"] = *device;
                                    if (const auto drive = options.value("--drive")) entry["drive"] = *drive;
                                    steps.push_back(entry);
                                    return steps;
                                }}});

VELKDEV_APP_STEP({.name = "send",
                  .fields = "\"plan\": {\"banks\" | \"pool\" | \"joined\": {...}}, \"drive\": KEY",
                  .summary = "send the prepared samples with that plan (to the send's drive unless named)",
                  .example = R"({"step": "send", "plan": {"pool": {"subfolder": ""}}, "drive": "NONE"})",
                  .run = sendPlan,
                  .shorthand = {.options = "--send PLAN.json",
                                .values = {"--send"},
                                .order = 71,
                                .steps = [](const Options& options, const Args&) {
                                    Json steps = Json::array();
                                    if (!options.has("--send")) return steps;
                                    // The file is read while the steps are built, so the step
                                    // carries the plan itself and not a path.
                                    Json plan = readPlanFile(options.required("--send"));
                                    Json entry{{"step", "send"}, {"plan", plan}};
                                    // A plan file may name its drive beside the plan. It is copied
                                    // up into the step because sendPlan looks for the drive there
                                    // and never inside the plan.
                                    if (plan.contains("drive")) entry["drive"] = plan["drive"];
                                    steps.push_back(entry);
                                    return steps;
                                }}});

VELKDEV_APP_STEP({.name = "set-up",
                  .fields = "\"drive\": KEY, \"device\": PROFILE",
                  .summary = "plan, confirm and run setting the drive up for the profile (nothing for a drive not there)",
                  .example = R"({"step": "set-up", "drive": "NONE", "device": "alm-squid-salmple"})",
                  .run = setUpDrive,
                  .shorthand = {.options = "--set-up KEY=PROFILE",
                                .values = {"--set-up"},
                                .order = 72,
                                .steps = [](const Options& options, const Args&) {
                                    Json steps = Json::array();
                                    // May be given several times; each pair becomes its own step,
                                    // and setUpDrive lets one settle before the next begins.
                                    for (const auto& text : options.values("--set-up"))
                                        steps.push_back(keyValueStep(text, "set-up"));
                                    return steps;
                                }}});

VELKDEV_APP_STEP({.name = "normalize",
                  .fields = "\"drive\": KEY",
                  .summary = "match the levels of every sample on the device drive, as the Normalize alert does",
                  .example = R"({"step": "normalize", "drive": "NONE"})",
                  .run = normalizeDrive,
                  .shorthand = {.options = "--normalize KEY",
                                .values = {"--normalize"},
                                .order = 73,
                                .steps = [](const Options& options, const Args&) {
                                    Json steps = Json::array();
                                    // Built in the form of the JSON step, so both ways in reach
                                    // normalizeDrive with the same fields.
                                    for (const auto& key : options.values("--normalize"))
                                        steps.push_back(Json{{"step", "normalize"}, {"drive", key}});
                                    return steps;
                                }}});

// The same four steps are named twice, in needs and in inShorthand; a new kind of send belongs in
// both, or the shorthand will not show its result.
VELKDEV_APP_REPORT({.name = "sends",
                    .summary = "send ({device, items, target: {drive, set, pool, bank, poolFolder}} or null), "
                               "sendResult (null or the sentence), status, alert, lastDestination (or null)",
                    .needs = {"open-send", "send", "set-up", "normalize"},
                    .order = 73,
                    .inShorthand =
                        [](const Options& options) {
                            return options.has("--open-send") || options.has("--send") || options.has("--set-up") ||
                                   options.has("--normalize");
                        },
                    .add = reportSends});

}  // namespace

}  // namespace velkdev::appdevicesends

// Reading every derived value of the send sheet's state for a send of 1,000
// samples on a full Squid Salmple card (16 sets of 99 banks of 8 slots),
// beside DeviceChannelPlan::make on the same input alone.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include "BenchSupport.hpp"
#include "OffscreenApplication.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSendSheetModel.hpp"
#include "VelkStudio/Views/Devices/DeviceSendSheetParts.hpp"

namespace {

// At 8 slots a bank, 1,000 samples would take 125 banks, more than the 99 of one set. The card
// itself has 16 x 99 x 8 = 12,672 slots, all filled.
constexpr int sheetSamples = 1000;
constexpr int sheetSets = 16;
constexpr int sheetBanks = 99;

// The sheet's application for the benchmark: state only, no writes.
class BenchSheetHost final : public velk::DeviceSheetHost {
public:
    BenchSheetHost() : state(memory) {}
    velk::DevicesState& devices() override { return state; }
    velk::Preferences& preferences() override { return memory; }
    velk::MainQueue& queue() override { return mainQueue; }
    velk::DeviceTarget deviceTarget() override { return {}; }
    std::int64_t deviceJoinEstimate(const velk::DeviceProfile&) override { return 0; }
    // The answer is dropped without being called, so a send started through this host would never
    // report an end.
    void sendToDevice(const velk::DevicePlan&, const std::string&, Answer) override {}
    std::optional<CollectionInput> deviceCollectionInput(std::int64_t) override { return std::nullopt; }
    void sendCollectionToDevice(const velk::DeviceCollectionPlan&, const std::string&, Answer) override {}
    void showFailure(const std::string&) override {}
    std::int64_t looseFileBytes(const velk::DeviceLayout&, const std::filesystem::path&) override { return 0; }
    // No record is known for any id, so the benchmarks can use plain numbers from 1 to 1,000 as
    // samples.
    const velk::SampleRecord* sampleRecord(std::int64_t) override { return nullptr; }
    std::vector<std::int64_t> librarySamples(const std::vector<std::filesystem::path>&) override { return {}; }
    std::vector<std::int64_t> actionTargets() override { return {}; }
    std::vector<std::int64_t> drumTrackSamples() override { return {}; }
    std::optional<velk::SampleTrim> trim(std::int64_t) override { return std::nullopt; }
    std::optional<std::int64_t> fileSize(const std::filesystem::path&) override { return std::nullopt; }

    // Must stay above state: members are built in the order of their declaration, and the
    // constructor passes memory to state.
    velk::InMemoryPreferences memory;
    velk::DevicesState state;
    velk::ManualMainQueue mainQueue;
};

// Builds the card as a value, with nothing on disk. No bank has a free slot, so the sheet meets
// the largest lists of filled banks a card of this shape can give.
velk::DeviceContents fullSquidCard() {
    velk::DeviceContents card;
    card.hasRoot = true;
    for (int s = 1; s <= sheetSets; ++s) {
        velk::DeviceSet set;
        set.name = "Set " + std::to_string(s);
        for (int b = 1; b <= sheetBanks; ++b) {
            velk::DeviceBank bank;
            // Each bank carries the name of its set as well, so it can be told apart from the bank
            // of the same number in another set.
            bank.set = set.name;
            bank.number = b;
            bank.filled = {1, 2, 3, 4, 5, 6, 7, 8};
            bank.slotCount = 8;
            set.banks.push_back(bank);
        }
        card.sets.push_back(set);
    }
    return card;
}

void BM_SendSheetDerivedValues1000(benchmark::State& state) {
    const velk::DeviceProfile& squid = velk::DeviceProfile::squidSalmple();
    // Shared, because the model is handed the host as a shared pointer.
    auto host = std::make_shared<BenchSheetHost>();
    const velk::DeviceDrive drive{velk::UsbDrive{"/media/u/SQUID", "SQUID", "FAT32", {}, {}, false, "SQUID-ID"}, squid};
    // The drive, its contents and the send session are all in place before the model is made and
    // configured. The contents are filed under drive.id(), so they belong to this drive.
    host->state.setDrives({drive});
    host->state.setContents({{drive.id(), fullSquidCard()}});
    std::vector<std::int64_t> items;
    for (int i = 1; i <= sheetSamples; ++i) items.push_back(i);
    host->state.setSendSession(velk::DeviceSendSession(squid, items, {}));
    auto model = std::make_shared<velk::DeviceSendSheetModel>(host, [] {});
    model->configure();
    // One of the sets fullSquidCard makes, so the send aims at an existing set whose 99 banks are
    // all full.
    model->fields.setChoice = velk::DeviceSheetChoices::NamedSet{"Set 3"};

    // The reference: the plan alone, on the input the sheet hands it.
    const std::vector<std::optional<std::int64_t>> overrides(sheetSamples);
    // The plan's inputs are fetched from the model before the timing, so the reference measures
    // make alone and not the work of gathering them.
    const auto filled = model->filledBanks();
    const velk::DeviceLayout layout = squid.layout();
    const auto unusable = model->unusableBanks();
    const auto room = model->cardRoom();

    // Both start above any real time, so the first iteration replaces them.
    double best = 1e9;
    double reference = 1e9;
    std::size_t slots = 0;
    for (auto _ : state) {
        // The two parts are timed in turn within the same iteration and each keeps its best, so a
        // busy moment of the machine is unlikely to weigh on only one of them.
        best = std::min(best, velk::bench::secondsOf([&] {
            benchmark::DoNotOptimize(model->device());
            benchmark::DoNotOptimize(model->drives());
            benchmark::DoNotOptimize(model->drive());
            benchmark::DoNotOptimize(model->layout());
            benchmark::DoNotOptimize(model->contents());
            benchmark::DoNotOptimize(model->chosenSet());
            benchmark::DoNotOptimize(model->poolFolders());
            benchmark::DoNotOptimize(model->poolFolderPaths());
            benchmark::DoNotOptimize(model->setReport());
            benchmark::DoNotOptimize(model->existingBank());
            benchmark::DoNotOptimize(model->existingBank(5));
            benchmark::DoNotOptimize(model->followingBanks());
            benchmark::DoNotOptimize(model->joining());
            benchmark::DoNotOptimize(model->adding());
            benchmark::DoNotOptimize(model->filledBanks());
            benchmark::DoNotOptimize(model->unusableBanks());
            benchmark::DoNotOptimize(model->cardRoom());
            // Taken by reference, so reading the plan adds no copy of its slots to the measured
            // time. The number of slots is kept as a counter to show how large a plan was made.
            const auto& plan = model->channelPlan();
            slots = plan.slots.size();
            benchmark::DoNotOptimize(model->createdBanks());
            benchmark::DoNotOptimize(model->tooManySets());
            benchmark::DoNotOptimize(model->typedPoolFolder());
            benchmark::DoNotOptimize(model->poolSubfolder());
        }));
        reference = std::min(reference, velk::bench::secondsOf([&] {
            // Uses the bank number in the model's fields together with the banks and room read
            // from it above, so the plan is made on the sheet's own input.
            const auto plan = velk::DeviceChannelPlan::make(overrides, velk::DeviceChannelRule::fillBanks(),
                                                            model->fields.bankNumber, filled, layout, false, unusable,
                                                            room);
            benchmark::DoNotOptimize(plan);
        }));
    }
    state.counters["slots"] = static_cast<double>(slots);
    state.counters["derived_ms"] = best * 1e3;
    state.counters["channel_plan_ms"] = reference * 1e3;
    // Tells how many times the cost of one bare plan it takes to read all the values above; both
    // times are in seconds, so the unit drops out.
    state.counters["ratio_to_channel_plan"] = best / reference;
}
BENCHMARK(BM_SendSheetDerivedValues1000)->Unit(benchmark::kMillisecond)->Iterations(30);

// One keystroke in the bank-name field of the sheet on screen, with 1,000
// samples on a full card: the model's refresh, the widgets' update and the
// relayout, beside the same model values worked out alone.
void BM_SendSheetBankNameKeystroke1000(benchmark::State& state) {
    // Needed before the window below, since Qt allows no widget without an application.
    velk::bench::offscreenApplication();
    const velk::DeviceProfile& squid = velk::DeviceProfile::squidSalmple();
    auto host = std::make_shared<BenchSheetHost>();
    const velk::DeviceDrive drive{velk::UsbDrive{"/media/u/SQUID", "SQUID", "FAT32", {}, {}, false, "SQUID-ID"}, squid};
    host->state.setDrives({drive});
    host->state.setContents({{drive.id(), fullSquidCard()}});
    std::vector<std::int64_t> items;
    for (int i = 1; i <= sheetSamples; ++i) items.push_back(i);
    host->state.setSendSession(velk::DeviceSendSession(squid, items, {}));
    // Declared after host, so it is destroyed first, while this function still holds the host.
    QWidget window;
    QWidget* sheet = velk::DeviceSendSheetParts::makeSendSheet(host, [] {}, &window);
    // Showing the window and handling its events here keeps the first layout and paint out of the
    // first measured keystroke.
    window.show();
    QApplication::processEvents();
    // Looks the field up by its object name, so renaming it in the sheet leads to the error below
    // and not to a measurement.
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("sendBankName"));
    // A separate model on the same host, with no widget attached here, so the reference can be
    // worked out without touching the sheet.
    auto model = std::make_shared<velk::DeviceSendSheetModel>(host, [] {});
    model->configure();
    if (!field) {
        state.SkipWithError("no bank-name field");
        return;
    }

    double keystroke = 1e9;
    double reference = 1e9;
    int typed = 0;
    for (auto _ : state) {
        // The text differs in every iteration, "Kit 1", then "Kit 2" and so on, so each keystroke
        // is a real change and none can be passed over as the same name. It is made outside the
        // timing.
        const QString text = QStringLiteral("Kit %1").arg(++typed);
        keystroke = std::min(keystroke, velk::bench::secondsOf([&] {
            field->setText(text);
            // setText does not send textEdited, which Qt keeps for edits by the user, so the
            // signal is sent by hand to reach whatever listens for typing.
            Q_EMIT field->textEdited(text);
            // Layout changes are posted and would otherwise wait for the event loop. Delivering
            // just this kind, for all receivers, puts the relayout inside the measured time and
            // leaves other posted events, such as repaints, in the queue.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }));
        // Gives the second model the same text, then reads its values once each, so the ratio
        // shows what the widgets and the relayout add.
        reference = std::min(reference, velk::bench::secondsOf([&] {
            model->setBankName(text.toStdString());
            benchmark::DoNotOptimize(model->items());
            benchmark::DoNotOptimize(model->blocker());
            benchmark::DoNotOptimize(model->summary());
            benchmark::DoNotOptimize(model->settingsNote());
            benchmark::DoNotOptimize(model->sendTitle());
            benchmark::DoNotOptimize(model->bankEntries());
            benchmark::DoNotOptimize(model->bankSetEntries());
            benchmark::DoNotOptimize(model->channelEntries());
            benchmark::DoNotOptimize(model->poolFolderEntries());
            benchmark::DoNotOptimize(model->createdBanks());
            benchmark::DoNotOptimize(model->existingBank());
        }));
    }
    state.counters["keystroke_ms"] = keystroke * 1e3;
    state.counters["model_refresh_ms"] = reference * 1e3;
    state.counters["ratio_to_model_refresh"] = keystroke / reference;
}
BENCHMARK(BM_SendSheetBankNameKeystroke1000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

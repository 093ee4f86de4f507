#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace velk {

struct AppEnvironment;
class MainQueue;
enum class ModelPackStatusKind;

// One model pack of the catalogue: its title, summary and state, progress or
// failure, and where the host wants them its buttons, each one call of the
// model packs' coordinator. Its disk use is measured off the main thread once
// per revision of the installed packs. This header names Qt types; only view
// sources include it.
class ModelPackRow final : public QWidget {
public:
    ModelPackRow(const AppEnvironment& environment, MainQueue& queue, ModelPack pack, bool showsActions,
                 QWidget* parent = nullptr);
    ~ModelPackRow() override;

    const ModelPack& pack() const;
    // The buttons shown, in order.
    std::vector<QPushButton*> buttons() const;
    ModelPackStatusKind statusKind() const;
    // The status line's text: the failure, the progress text or the state.
    std::string statusText() const;
    QProgressBar* progressBar() const;
    QLabel* failureLabel() const;
    std::int64_t diskUse() const;
    // The question Remove asks before anything is deleted, while it is open.
    QMessageBox* removeQuestion() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velk

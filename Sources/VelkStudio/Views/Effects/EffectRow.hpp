#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QFrame>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace velk {

class EffectsWorkbench;

// One effect card of the drawer's chain: the plug-in's name, moving and
// removing it, bypass, its own editor or a slider per parameter, and a
// context menu of the same commands. The card is bound to its slot's id:
// every read looks the id up in the current chain (else the slot it was
// built with) and every write replaces that element, so the card stays
// right while the chain is reordered or an earlier card goes.
class EffectRow final : public QFrame {
public:
    static constexpr int cardWidth = 300;

    EffectRow(EffectsWorkbench& workbench, const EffectSlot& slot, QWidget* parent = nullptr);

    const std::string& slotID() const { return builtWith_.id; }
    EffectSlot slot() const;
    // Writes the slot back into the chain; dropped once the id is gone.
    void write(const EffectSlot& slot);
    // Brings the controls in line with the bound slot; a slider the user
    // holds keeps its place.
    void follow();

    // The context menu as a right click builds it.
    QMenu* contextMenu();

    // Its parts, for tools and tests.
    QLabel* nameLabel() const { return name_; }
    QToolButton* moveEarlierButton() const { return earlier_; }
    QToolButton* moveLaterButton() const { return later_; }
    QToolButton* removeButton() const { return remove_; }
    QCheckBox* bypassBox() const { return bypass_; }
    QPushButton* editorButton() const { return editor_; }
    QLabel* noParametersLabel() const { return noParameters_; }
    struct ParameterRow {
        VST3Parameter parameter;
        QLabel* name = nullptr;
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };
    const std::vector<ParameterRow>& parameterRows() const { return parameters_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildParameters(const EffectSlot& slot);
    void setParameter(const VST3Parameter& parameter, double value);
    void showName(const std::string& name);

    EffectsWorkbench& workbench_;
    EffectSlot builtWith_;
    std::vector<std::uint32_t> parameterIDs_;
    QLabel* name_ = nullptr;
    QToolButton* earlier_ = nullptr;
    QToolButton* later_ = nullptr;
    QToolButton* remove_ = nullptr;
    QCheckBox* bypass_ = nullptr;
    QPushButton* editor_ = nullptr;
    QWidget* parameterArea_ = nullptr;
    QVBoxLayout* parameterColumn_ = nullptr;
    QLabel* noParameters_ = nullptr;
    std::vector<ParameterRow> parameters_;
};

}  // namespace velk

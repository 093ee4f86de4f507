#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace velk {

// A text field bound to an optional number of seconds: empty is none, the
// arrow keys step by a second at once, and what is typed reaches the value
// when editing ends. A change of the value from elsewhere shows only while
// the user is not typing.
class SecondsFieldWidget {
public:
    using Get = std::function<std::optional<double>()>;
    using Set = std::function<void(std::optional<double>)>;

    SecondsFieldWidget(Get get, Set set, const std::string& prompt, const std::string& accessibilityLabel,
                       QWidget* parent = nullptr);
    ~SecondsFieldWidget();
    SecondsFieldWidget(const SecondsFieldWidget&) = delete;
    SecondsFieldWidget& operator=(const SecondsFieldWidget&) = delete;

    QWidget* widget() const;
    // Shows the bound value again unless the user is typing.
    void refresh();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk

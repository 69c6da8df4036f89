// Public: `MessageDialog`, the shell's modal message box, from the layout
// "ui2/With_choose.csb": under the root's "tips", the content text
// "tips_txt" and three buttons, each labelled by its text child "name":
// "Button_queding_1" (the one button), "Button_queding" (confirm) and
// "Button_quxiao" (cancel). The layout's timeline plays once on creation.
//
// A new dialog shows the one button; setTwoButtons(true) shows confirm and
// cancel instead. The one button and confirm run the confirm action, cancel
// the cancel action, each with the dialog (nothing while unset). Texts go
// to the labels of the mode in force when they are set: setCancelText does
// nothing in one-button mode. The dialog never removes itself: an action
// that should close it removes it from its parent. A missing layout gives
// an empty dialog (every setter does nothing).
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/scene.h"

namespace vx::ui {
class Button;
class Text;
}  // namespace vx::ui

class MessageDialog : public vx::Layer {
 public:
  static constexpr const char* kLayout = "ui2/With_choose.csb";
  using Action = std::function<void(MessageDialog*)>;

  // Autoreleased; null when the layer's initialisation fails.
  static MessageDialog* create();

  void setContentText(const std::string& text);
  void setConfirmText(const std::string& text);
  void setCancelText(const std::string& text);
  void setTwoButtons(bool two);
  bool isTwoButtons() const { return twoButtons_; }
  void setConfirmCallback(Action action) { confirm_ = std::move(action); }
  void setCancelCallback(Action action) { cancel_ = std::move(action); }

  // The layout's widgets (null when missing), for hosts and tests.
  vx::ui::Text* getContentLabel() const { return content_; }
  vx::ui::Button* getOneButton() const { return oneButton_; }
  vx::ui::Button* getConfirmButton() const { return confirmButton_; }
  vx::ui::Button* getCancelButton() const { return cancelButton_; }

 protected:
  MessageDialog() = default;
  bool init() override;

 private:
  // Runs the action with the dialog kept alive through it (it may remove
  // the dialog, or replace the action itself).
  void run(const Action& action);

  Action confirm_;
  Action cancel_;
  vx::Node* root_ = nullptr;
  vx::ui::Text* content_ = nullptr;
  vx::ui::Text* oneLabel_ = nullptr;
  vx::ui::Text* confirmLabel_ = nullptr;
  vx::ui::Text* cancelLabel_ = nullptr;
  vx::ui::Button* oneButton_ = nullptr;
  vx::ui::Button* confirmButton_ = nullptr;
  vx::ui::Button* cancelButton_ = nullptr;
  bool twoButtons_ = false;
};

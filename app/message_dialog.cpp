/*
 * Builds a message box from a layout and routes its button presses to stored callbacks. init looks
 * the widgets up once and keeps plain pointers to them; a pointer stays null when its widget is
 * absent, and the helper functions skip null. The setters act on those pointers, and twoButtons_
 * decides which label receives the confirm text, so the mode has to be chosen before the button
 * texts.
 */
#include "app/message_dialog.h"

#include "app/screen_layout.h"
#include "platform/engine/action_timeline.h"
#include "platform/engine/cs_loader.h"
#include "platform/engine/ui_widgets.h"

namespace {

// Gives null for a null parent, an unknown name or a widget of another type, so lookups can be
// chained without checks.
template <class T>
T* childAs(vx::Node* parent, const char* name) {
  return parent == nullptr ? nullptr : dynamic_cast<T*>(parent->getChildByName(name));
}

void setText(vx::ui::Text* label, const std::string& text) {
  if (label != nullptr) label->setString(text);
}

void setShown(vx::Node* node, bool shown) {
  if (node != nullptr) node->setVisible(shown);
}

}  // namespace

MessageDialog* MessageDialog::create() {
  auto* dialog = new MessageDialog();
  if (!dialog->init()) {
    delete dialog;
    return nullptr;
  }
  dialog->autorelease();
  return dialog;
}

bool MessageDialog::init() {
  if (!vx::Layer::init()) return false;
  twoButtons_ = false;
  root_ = loadScreenLayout(kLayout);
  if (root_ == nullptr) return true;
  addChild(root_);

  if (vx::Node* tips = root_->getChildByName("tips")) {
    content_ = childAs<vx::ui::Text>(tips, "tips_txt");
    setText(content_, "");
    oneButton_ = childAs<vx::ui::Button>(tips, "Button_queding_1");
    confirmButton_ = childAs<vx::ui::Button>(tips, "Button_queding");
    cancelButton_ = childAs<vx::ui::Button>(tips, "Button_quxiao");
    confirmLabel_ = childAs<vx::ui::Text>(confirmButton_, "name");
    cancelLabel_ = childAs<vx::ui::Text>(cancelButton_, "name");
    oneLabel_ = childAs<vx::ui::Text>(oneButton_, "name");
    const auto connect = [this](vx::ui::Button* button, bool shown, Action MessageDialog::*action) {
      if (button == nullptr) return;
      button->setVisible(shown);
      // The member pointer is resolved at the press, not here, so callbacks set after creation are
      // the ones that run.
      button->addClickEventListener([this, action](vx::Ref*) { run(this->*action); });
    };
    connect(oneButton_, true, &MessageDialog::confirm_);
    connect(confirmButton_, false, &MessageDialog::confirm_);
    connect(cancelButton_, false, &MessageDialog::cancel_);
  }

  if (vx::timeline::ActionTimeline* appearance = vx::CSLoader::createTimeline(kLayout)) {
    root_->runAction(appearance);
    appearance->gotoFrameAndPlay(0, false);
  }
  return true;
}

void MessageDialog::run(const Action& action) {
  if (!action) return;
  // action refers to confirm_ or cancel_, so assigning a new callback during the call would
  // destroy the function being run; the copy outlives that.
  const Action keep = action;
  retain();
  keep(this);
  // May destroy the dialog, so no member may be touched after it.
  release();
}

void MessageDialog::setContentText(const std::string& text) { setText(content_, text); }

void MessageDialog::setConfirmText(const std::string& text) { setText(twoButtons_ ? confirmLabel_ : oneLabel_, text); }

void MessageDialog::setCancelText(const std::string& text) {
  if (twoButtons_) setText(cancelLabel_, text);
}

void MessageDialog::setTwoButtons(bool two) {
  setShown(oneButton_, !two);
  setShown(confirmButton_, two);
  setShown(cancelButton_, two);
  twoButtons_ = two;
}

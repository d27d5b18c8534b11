// TSkinManage: the one process-wide object that finds the windows to skin
// and keeps their skinners. It learns of new windows from a thread CBT hook
// (creation, activation, destruction), runs the skin-wide actions (skin
// all, unskin all, reload, refresh, re-skin one window) from a short timer
// so that they never run inside a property setter or a hook, and decides
// for each window which TSkinData skins it.
//
// The first TSkinData.Loaded makes the manager through the factory that
// UseSkinManage installs; a manager of a skinned module loaded into the
// same process may be linked to it (LinkTo) and share its lists.
//
// GUI thread only: the hook is a thread hook of the thread that loaded the
// skin, and the timer runs on that thread.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <vector>

#include "platform/Controls.h"
#include "platform/Timers.h"
#include "skin/SkinData.h"

class TSkinForm;
class TSkinPopMenu;

class TSkinManage : public TComponent, public ISkinManager {
  KESTR_CLASS(TSkinManage, TComponent)
public:
  // States.
  static constexpr int StateIdle = 0;    // actions only switch skinning
  static constexpr int StateActive = 1;  // actions run from the timer
  static constexpr int StateShutDown = 4;
  // Menu sources of the next popup-menu window.
  static constexpr int MenuFromPopup = 0;
  static constexpr int MenuFromBar = 1;
  static constexpr int MenuFromSystem = 2;

  // master: true for the process's own manager (it owns the lists);
  // moduleId: 0 for the master, the module's instance handle otherwise.
  explicit TSkinManage(bool master = true, intptr_t moduleId = 0);
  ~TSkinManage() override;

  // -- ISkinManager
  void AddSkinData(TSkinData* skinData) override;
  void RemoveSkinData(TSkinData* skinData) override;
  void InstallHook() override;
  void SetCurrentSkinData(TSkinData* skinData) override { current_ = skinData; }
  void QueueSkinAction(int code, int delayMs) override;
  bool Skinning() const override { return skinning_; }
  void SetSkinning(bool on) override { skinning_ = on; }
  void BeginSingleForm() override;
  void SkinOwnerForm(TSkinData* skinData) override;

  void RemoveHook();
  bool HookInstalled() const;

  // Skins a window; true when a form skinner was made.
  bool SkinWindow(HWND window);
  // Frees the popup-menu skinner of the window; true when it had one.
  bool UnskinWindow(HWND window);
  void SkinPopupMenu(HWND window);
  // The action timer's handler.
  void RunSkinAction(TObject* sender = nullptr);
  // Drops freed and detached form skinners made by this manager.
  void Purge();
  // Every form skinner of the current skin data reads its skin again.
  void Refresh();

  // -- Finding
  TSkinForm* FindForm(HWND window) const;
  TSkinPopMenu* FindPopup(HWND window) const;
  // The form control of a window: the screen's forms first, then the
  // control the window is tagged with.
  TControl* FindControl(HWND window) const;
  // The skin data that skins the window of the given class.
  TSkinData* ChooseSkinData(HWND window, const std::wstring& className) const;

  // -- Lists (shared with linked managers)
  int FormCount() const { return static_cast<int>(lists_->forms.size()); }
  TSkinForm* Forms(int index) const { return lists_->forms.at(static_cast<size_t>(index)); }
  int PopupCount() const { return static_cast<int>(lists_->popups.size()); }
  int SkinDataCount() const { return static_cast<int>(lists_->skinData.size()); }
  TSkinData* SkinDatas(int index) const { return lists_->skinData.at(static_cast<size_t>(index)); }
  // The menu of an owner-drawn item drawn goes to the newest popup skinner
  // that has none yet.
  void HandMenuToPopup(HMENU menu);
  // The popup skinner showing the menu; nil for none.
  TSkinPopMenu* PopupForMenu(HMENU menu) const;
  // A form skinner leaves the list (its destructor).
  void RemoveForm(TSkinForm* form);

  // -- State
  int State() const { return state_; }
  void SetState(int state) { state_ = state; }
  bool MDIPass() const { return mdiPass_; }
  int MenuSource() const { return menuSource_; }
  void SetMenuSource(int source) { menuSource_ = source; }
  bool MenuActive() const { return menuActive_; }
  // Switches the menu-active flag; a change lets the frames of MDI frames
  // redraw (unless the main skin data shows MDI child borders).
  void SetMenuActive(bool on);
  int PendingAction() const { return action_; }
  TSkinData* CurrentSkinData() const { return current_; }
  TSkinData* MainSkinData() const { return main_; }
  intptr_t ModuleId() const { return moduleId_; }
  TTimer* ActionTimer() const { return timer_; }
  HWND MDIClient() const { return mdiClient_; }
  TControl* MDIFrame() const { return mdiFrame_; }
  void SetMDIClient(HWND client, TControl* frame);
  HWND ReskinWindow() const { return reskinWindow_; }
  void SetReskinWindow(HWND window) { reskinWindow_ = window; }
  bool PopupSkinningOff() const { return popupOff_; }
  void SetPopupSkinningOff(bool off) { popupOff_ = off; }
  TSkinManage* Master() const { return master_; }
  // Shares another manager's lists (nil: leaves them).
  void LinkTo(TSkinManage* master);
  int SingleForms() const { return singleForms_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  struct Lists {
    std::vector<TSkinForm*> forms;
    std::vector<std::unique_ptr<TSkinPopMenu>> popups;
    std::vector<TSkinData*> skinData;
    std::vector<HHOOK> hooks;
    std::vector<TSkinManage*> linked;
  };
  // The window of the skin data's owner form, made when it has none yet;
  // nil without an owner form.
  HWND OwnerFormWindow(TSkinData* skinData);
  void SkinAll();
  void UnskinAll();
  void Reload();
  void FreeForm(TSkinForm* form);

  TTimer* timer_ = nullptr;
  std::shared_ptr<Lists> lists_;
  bool skinning_ = false;
  bool mdiPass_ = false;
  int state_ = StateIdle;
  int menuSource_ = MenuFromPopup;
  bool menuActive_ = false;
  int action_ = 0;
  TSkinData* current_ = nullptr;
  TSkinData* main_ = nullptr;
  intptr_t moduleId_ = 0;
  HWND mdiClient_ = nullptr;
  TControl* mdiFrame_ = nullptr;
  HWND reskinWindow_ = nullptr;
  TSkinManage* master_ = nullptr;
  bool popupOff_ = false;
  int singleForms_ = 0;
};

// The process's manager (nil before the first TSkinData was loaded).
TSkinManage* SkinManager();
// Installs the factory through which the first TSkinData.Loaded makes the
// manager.
void UseSkinManage();
// Frees the process's manager (unit end; tests).
void FreeSkinManager();
// While set, the CBT hook does nothing.
void SetSkinHookDisabled(bool disabled);

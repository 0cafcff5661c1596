// AppDelegate: the application delegate, through which screens reach the
// app's top-level objects. For now it only holds them (the start-up that
// creates them in order comes with the launch sequence); each is set once.
#pragma once

#include <memory>

#include "QN/QNProtoCenter.h"
#include "host/foundation/object.h"

class AssistLayer;
class LogicLayer;
class PlayerLayer;
class UILayer;

class AppDelegate : public fnd::Subclass<AppDelegate> {
public:
    static const fnd::Class& class_info();  // "AppDelegate"

    // The application's delegate when it is an AppDelegate; null otherwise.
    static AppDelegate* shared();

    std::shared_ptr<LogicLayer> objLogicLayer;
    std::shared_ptr<AssistLayer> objAssistLayer;
    std::shared_ptr<UILayer> objUILayer;
    std::shared_ptr<PlayerLayer> objPlayerLayer;
    std::shared_ptr<QNProtoCenter> objProtoCenter;
    bool bIsLaunchWithURL = false;  // the app was opened with a URL of another app
};

// The delegate's layers; null without a delegate.
UILayer* appUILayer();
PlayerLayer* appPlayerLayer();

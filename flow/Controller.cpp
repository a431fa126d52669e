/*
 * Turns key presses into game-state notifications; the tests are independent, so several keys
 * pressed in one frame each send theirs.
 */
#include "flow/Controller.h"

#include "platform/Engine.h"

using ObserverSystem::NotificationType;

void Controller::onFirstFrame() { OnInit(); }

void Controller::onFrame() {
    if (Input::GetKeyDown("W")) Notify(NotificationType::Win);
    if (Input::GetKeyDown("F")) Notify(NotificationType::Fail);
    if (Input::GetKeyDown("S")) Notify(NotificationType::Start);
    if (Input::GetKeyDown("E")) Notify(NotificationType::Fail);
}

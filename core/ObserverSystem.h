// Game-state notifications: subjects announce themselves to the scene's hub, observers ask the hub to be
// attached to every subject of a kind (one frame later, so every subject present at scene start has
// registered), and a subject's Notify calls its observers synchronously in attachment order.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"

namespace ObserverSystem {

enum class NotificationType : int32_t { Win = 0, Fail = 1, Start = 2, End = 3 };
enum class SubjectType : int32_t { GameState = 0 };
extern const EnumNames kSubjectTypeNames;

class Observer : public Component {
public:
    virtual void OnNotify(NotificationType notificationType) = 0;
};

class Subject : public Component {
public:
    SubjectType getSubjectType() const { return _subjectType; }
    void RegisterObserver(Observer* observer);
    void RemoveObserver(Observer* observer);
    void OnInit();
    void Notify(NotificationType notificationType);
    void reflect(FieldVisitor& v) override;

    // Created on the first attachment; may hold the same observer twice.
    std::vector<Ref<Observer>> _observer;
    bool _observerCreated = false;
    SubjectType _subjectType = SubjectType::GameState;
};

class ObserverManager : public Component {
public:
    static ObserverManager* Instance() { return _instance.get(); }
    void onCreate() override { _instance = this; }

    void RegisterSubject(Subject* subject);
    void RegisterObserver(Observer* observer, SubjectType subjectType);
    void RemoveSubject(Subject* subject);
    void RemoveObserver(Observer* observer);

    std::vector<Ref<Subject>> _subject;
    static inline Ref<ObserverManager> _instance;

private:
    Sequence RegisterObserverDelay(Ref<Observer> observer, SubjectType subjectType);
};

}  // namespace ObserverSystem

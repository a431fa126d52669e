/*
 * Connects subjects to observers. The hub is needed only for attaching: once an observer is in a
 * subject's own list, Notify calls it directly. Both lists hold Refs, so entries of destroyed
 * components stay in place and are skipped.
 */
#include "core/ObserverSystem.h"

#include <algorithm>

namespace ObserverSystem {

const EnumNames kSubjectTypeNames{{"GameState"}};

void Subject::reflect(FieldVisitor& v) { v.field("_subjectType", _subjectType, kSubjectTypeNames); }

void Subject::RegisterObserver(Observer* observer) {
    _observerCreated = true;
    _observer.push_back(Ref<Observer>(observer));
}

// Erases the first match only; an observer attached twice still gets one call per notification.
void Subject::RemoveObserver(Observer* observer) {
    if (_observer.empty()) return;
    auto it = std::find_if(_observer.begin(), _observer.end(), [&](const Ref<Observer>& r) { return r.get() == observer; });
    if (it != _observer.end()) _observer.erase(it);
}

void Subject::OnInit() {
    // A scene without a hub cannot register its subjects; they then reach nobody.
    if (ObserverManager* m = ObserverManager::Instance()) m->RegisterSubject(this);
}

void Subject::Notify(NotificationType notificationType) {
    // Index loop over a list nobody changes during the walk (observers never attach from OnNotify); an
    // observer destroyed since it was attached is skipped.
    for (size_t i = 0; i < _observer.size(); ++i)
        if (Observer* o = _observer[i].get()) o->OnNotify(notificationType);
}

void ObserverManager::RegisterSubject(Subject* subject) { _subject.push_back(Ref<Subject>(subject)); }

void ObserverManager::RegisterObserver(Observer* observer, SubjectType subjectType) {
    StartSequence(RegisterObserverDelay(Ref<Observer>(observer), subjectType));
}

// The observer may be destroyed during the one-frame wait, hence the check after it. The walk
// happens once: a subject registered later does not get this observer, and one listed twice gets
// it twice.
Sequence ObserverManager::RegisterObserverDelay(Ref<Observer> observer, SubjectType subjectType) {
    co_await NextFrame();
    for (size_t i = 0; i < _subject.size(); ++i) {
        Subject* s = _subject[i].get();
        if (s && observer && s->getSubjectType() == subjectType) s->RegisterObserver(observer.get());
    }
}

// Affects later attachments only; the subject keeps its observers and still notifies them.
void ObserverManager::RemoveSubject(Subject* subject) {
    if (_subject.empty()) return;
    auto it = std::find_if(_subject.begin(), _subject.end(), [&](const Ref<Subject>& r) { return r.get() == subject; });
    if (it != _subject.end()) _subject.erase(it);
}

void ObserverManager::RemoveObserver(Observer* observer) {
    for (size_t i = 0; i < _subject.size(); ++i)
        if (Subject* s = _subject[i].get()) s->RemoveObserver(observer);
}

}  // namespace ObserverSystem

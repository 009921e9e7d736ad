/*
 * Creates provider values on first use, keeps them, and drops them together with whatever was
 * computed from them. While an element is built, its Ref records what it watches, and dispose
 * follows those links from a provider to its dependents. A controller's change reaches subscribers
 * at once through notify, whereas the rebuilding of invalidated providers and the auto-dispose
 * checks wait in lists for a queued flush. The _published map ties both paths together: it holds
 * the value last announced, which becomes the old value of the next notice.
 */
#include "core/graph/graph.h"

#include <algorithm>

namespace talvek {

Graph::Graph(std::vector<Override> overrides, QObject* parent) : QObject(parent) {
    for (auto& o : overrides) _overrides[o.provider] = std::move(o.fill);
}

Graph::~Graph() {
    // Set before anything is dropped, so that dispose queues no checks or notices and posts no
    // flush to a graph that is going away.
    _destroying = true;
    _subs.clear();
    // Newest first: a provider goes before the ones it was built from.
    while (!_creationOrder.empty()) dispose(_creationOrder.back(), false);
}

Element& Graph::ensure(const ProviderBase& p) {
    if (auto it = _elements.find(&p); it != _elements.end()) {
        // The flag is still set only when creation has come back to its own start: if A reads B
        // and B reads A, the second ensure(A) throws, and both half-built elements are removed on
        // the way out.
        if (it->second->building) {
            throw std::logic_error(std::string("provider cycle at ") + p.name());
        }
        return *it->second;
    }
    auto owned = std::make_unique<Element>();
    Element& e = *owned;
    e.provider = &p;
    e.building = true;
    // Entered before the build so that a nested ensure can detect the cycle. The element lives on
    // the heap, so `e` stays valid while nested creations add entries.
    _elements.emplace(&p, std::move(owned));
    try {
        if (auto o = _overrides.find(&p); o != _overrides.end()) {
            o->second(e);
        } else {
            Ref ref(*this, e);
            p.build(e, ref);
        }
    } catch (...) {
        // Ref::watch records the link before it reads, so even the dependency whose creation threw
        // is unlinked here. With the element gone, the next use tries again.
        for (auto* dep : e.dependencies) std::erase(_dependents[dep], &p);
        _elements.erase(&p);
        throw;
    }
    e.building = false;
    // Appended after the build, so providers created during it already stand earlier in the list,
    // which the destructor relies on.
    _creationOrder.push_back(&p);
    if (e.controller) {
        // Connected before attached(), because an async controller may publish its first states
        // from within that call.
        connect(e.controller, &ControllerBase::changed, this,
                [this, &p] { onControllerChanged(&p); });
        e.controller->attached();
    }
    // An existing entry is the value watchers saw before a disposal and must stay. If they saw 1
    // and a read now creates 2, the flush can still report 1 as old and 2 as new.
    if (!_published.count(&p)) _published[&p] = valueOf(e);
    if (p.autoDispose() && !inUse(&p)) {
        // Read without a watcher: lives until the current work is done.
        _pendingDisposeChecks.push_back(&p);
        scheduleFlush();
    }
    return e;
}

std::any Graph::valueOf(Element& e) const {
    return e.readState ? e.readState() : e.value;
}

Subscription Graph::subscribe(QObject* receiver, const ProviderBase* p, Callback fn) {
    const quint64 id = _nextSub++;
    // Whether a receiver was given is stored apart, since the pointer turns null when the receiver
    // dies and would then look like a watch without one.
    _subs.push_back(Sub{id, p, receiver != nullptr, receiver, std::move(fn)});
    if (receiver) {
        connect(receiver, &QObject::destroyed, this, [this, id] { unsubscribe(id); });
    }
    return Subscription(this, id);
}

void Graph::unsubscribe(quint64 id) {
    auto it = std::find_if(_subs.begin(), _subs.end(), [id](const Sub& s) { return s.id == id; });
    if (it == _subs.end()) return;
    const ProviderBase* p = it->provider;
    _subs.erase(it);
    if (p->autoDispose() && !_destroying) {
        _pendingDisposeChecks.push_back(p);
        scheduleFlush();
    }
}

void Graph::unsubscribeUnder(const QObject* root) {
    // Collected first, because unsubscribe erases from the list being walked.
    std::vector<quint64> ids;
    for (const Sub& s : _subs) {
        for (const QObject* o = s.receiver; o; o = o->parent()) {
            if (o == root) {
                ids.push_back(s.id);
                break;
            }
        }
    }
    for (quint64 id : ids) unsubscribe(id);
}

Subscription::Subscription(Graph* graph, quint64 id) : _graph(graph), _id(id) {}

// Ids start at 1, so 0 marks an empty handle; the source must be emptied or its destructor would
// end the moved watch.
Subscription::Subscription(Subscription&& other) noexcept
    : _graph(std::move(other._graph)), _id(std::exchange(other._id, 0)) {
    other._graph = nullptr;
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        _graph = std::move(other._graph);
        _id = std::exchange(other._id, 0);
        other._graph = nullptr;
    }
    return *this;
}

void Subscription::reset() {
    if (_graph && _id != 0) _graph->unsubscribe(_id);
    _graph = nullptr;
    _id = 0;
}

// Looks the id up, since a destroyed receiver removes the entry while the handle still carries its
// id.
bool Subscription::active() const {
    if (!_graph || _id == 0) return false;
    const auto& subs = _graph->_subs;
    return std::any_of(subs.begin(), subs.end(), [this](const auto& s) { return s.id == _id; });
}

SubscriptionScope::SubscriptionScope(Graph& graph, const QObject* root)
    : _graph(&graph), _root(root) {}

SubscriptionScope::SubscriptionScope(SubscriptionScope&& other) noexcept
    : _graph(std::move(other._graph)), _root(std::move(other._root)) {
    other._graph = nullptr;
    other._root = nullptr;
}

SubscriptionScope& SubscriptionScope::operator=(SubscriptionScope&& other) noexcept {
    if (this != &other) {
        reset();
        _graph = std::move(other._graph);
        _root = std::move(other._root);
        other._graph = nullptr;
        other._root = nullptr;
    }
    return *this;
}

void SubscriptionScope::reset() {
    // A root already destroyed took its watches with it.
    if (_graph && _root) _graph->unsubscribeUnder(_root);
    _graph = nullptr;
    _root = nullptr;
}

void Graph::addDependency(Element& dependent, const ProviderBase& on) {
    auto& list = _dependents[&on];
    // Watching the same provider twice adds one dependent, though the dependency list may repeat;
    // removal by value copes with that.
    if (std::find(list.begin(), list.end(), dependent.provider) == list.end()) {
        list.push_back(dependent.provider);
    }
    dependent.dependencies.push_back(&on);
}

bool Graph::inUse(const ProviderBase* p) const {
    if (auto it = _dependents.find(p); it != _dependents.end() && !it->second.empty()) return true;
    return std::any_of(_subs.begin(), _subs.end(), [p](const Sub& s) {
        return s.provider == p && (!s.hasReceiver || s.receiver);
    });
}

void Graph::onControllerChanged(const ProviderBase* p) {
    auto it = _elements.find(p);
    if (it == _elements.end()) return;
    std::any next = valueOf(*it->second);
    std::any old = std::exchange(_published[p], next);
    // Providers computed from this one are recomputed on their next use.
    if (auto d = _dependents.find(p); d != _dependents.end()) {
        // Walks a copy, because each dispose erases its provider from the original list.
        for (const ProviderBase* dep : std::vector(d->second)) dispose(dep, true);
    }
    // Runs after the dependents are dropped, so a callback that reads one gets it recomputed from
    // the new state.
    notify(p, old, next);
}

void Graph::notify(const ProviderBase* p, const std::any& oldValue, const std::any& newValue) {
    // Callbacks may add or remove watches, so ids are collected and each is looked up again before
    // its call. Watches added meanwhile are not called for this change.
    std::vector<quint64> ids;
    for (const Sub& s : _subs) {
        if (s.provider == p) ids.push_back(s.id);
    }
    for (quint64 id : ids) {
        auto it =
            std::find_if(_subs.begin(), _subs.end(), [id](const Sub& s) { return s.id == id; });
        if (it == _subs.end() || (it->hasReceiver && !it->receiver)) continue;
        Callback fn = it->fn;  // the callback may unsubscribe itself
        fn(oldValue, newValue);
    }
}

void Graph::invalidate(const ProviderBase& p) {
    if (_elements.count(&p)) dispose(&p, true);
}

void Graph::dispose(const ProviderBase* p, bool notifyLater) {
    auto it = _elements.find(p);
    if (it == _elements.end() || it->second->building) return;
    // Taken out of the map before any foreign code runs, so a re-entrant call no longer finds it.
    std::unique_ptr<Element> e = std::move(it->second);
    _elements.erase(it);
    std::erase(_creationOrder, p);

    for (const ProviderBase* dep : e->dependencies) {
        std::erase(_dependents[dep], p);
        if (dep->autoDispose() && !_destroying) _pendingDisposeChecks.push_back(dep);
    }
    // Cut first, so a change emitted during the teardown below cannot reach the graph.
    if (e->controller) QObject::disconnect(e->controller, nullptr, this, nullptr);
    // Disposers run while the owner still holds the value's objects.
    for (auto& fn : e->disposers) fn();
    e->owner.reset();
    e->value.reset();

    if (auto d = _dependents.find(p); d != _dependents.end()) {
        auto dependents = std::move(d->second);
        _dependents.erase(d);
        for (const ProviderBase* dep : dependents) dispose(dep, notifyLater);
    }
    if (_destroying) return;
    const bool watched =
        std::any_of(_subs.begin(), _subs.end(), [p](const Sub& s) { return s.provider == p; });
    // A watched provider keeps its _published entry, which the flush needs as the old value.
    if (notifyLater && watched) {
        _pendingNotices.push_back(p);
        scheduleFlush();
    } else if (!watched) {
        _published.erase(p);
    }
    if (!_pendingDisposeChecks.empty()) scheduleFlush();
}

void Graph::scheduleFlush() {
    if (_flushScheduled || _destroying) return;
    _flushScheduled = true;
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void Graph::flush() {
    // Cleared first, so work queued by the callbacks below gets a flush of its own.
    _flushScheduled = false;
    auto notices = std::exchange(_pendingNotices, {});
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const ProviderBase* p = notices[i];
        // Handles only the first occurrence: in [A, B, A], index 2 finds A at index 0 and is
        // skipped.
        if (std::find(notices.begin(), notices.begin() + i, p) != notices.begin() + i) continue;
        if (!inUse(p)) {
            _published.erase(p);
            continue;
        }
        std::any next;
        try {
            next = valueOf(ensure(*p));  // watchers get the fresh instance
        } catch (...) {
            continue;  // a creation that fails now fails again at the watcher's next read
        }
        std::any old = std::exchange(_published[p], next);
        notify(p, old, next);
    }
    // Checked after the rebuilds, which may have linked these providers again. A disposal here
    // queues its own dependencies, so an unused chain comes apart one link per flush.
    auto checks = std::exchange(_pendingDisposeChecks, {});
    for (const ProviderBase* p : checks) maybeAutoDispose(p);
}

// Conditions are tested again here because a watcher or keepAlive may have arrived since the check
// was queued.
void Graph::maybeAutoDispose(const ProviderBase* p) {
    auto it = _elements.find(p);
    if (it == _elements.end() || !p->autoDispose() || it->second->keepAlive) return;
    if (!inUse(p)) dispose(p, false);
}

}  // namespace talvek

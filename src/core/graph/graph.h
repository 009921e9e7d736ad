#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/graph/async_controller.h"
#include "core/graph/controller.h"
#include "core/graph/subscription.h"

namespace talvek {

class Graph;
class Ref;
struct Element;

// Identity of a provider. Declared once as a global constant; its address is
// its identity in every graph.
class ProviderBase {
public:
    ProviderBase(const char* name, bool autoDispose) : _name(name), _autoDispose(autoDispose) {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;
    const char* name() const { return _name; }
    bool autoDispose() const { return _autoDispose; }

    // Fills a new element: creates the value or controller.
    virtual void build(Element& e, Ref& ref) const = 0;

private:
    const char* _name;
    bool _autoDispose;
};

// Raised by a provider that must be overridden at the root and was not.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What one created provider holds inside a graph.
struct Element {
    const ProviderBase* provider = nullptr;
    std::any value;                        // the value (value providers) or the state
    std::shared_ptr<void> owner;           // keeps the value's objects alive
    ControllerBase* controller = nullptr;  // controller providers only
    std::function<std::any()> readState;   // controller providers: current state
    std::vector<std::function<void()>> disposers;
    std::vector<const ProviderBase*> dependencies;
    bool keepAlive = false;
    bool building = false;
};

// Handed to a provider's creation function.
class Ref {
public:
    Ref(Graph& g, Element& e) : _graph(g), _element(e) {}
    // Reads another provider and recomputes this one whenever it changes.
    template <typename P>
    typename P::Value watch(const P& p);
    template <typename P>
    typename P::Value read(const P& p);
    template <typename P>
    auto notifier(const P& p) -> typename P::Controller*;
    void onDispose(std::function<void()> fn) { _element.disposers.push_back(std::move(fn)); }
    // An auto-disposing provider that calls this lives on like a plain one.
    void keepAlive() { _element.keepAlive = true; }
    Graph& graph() { return _graph; }

private:
    Graph& _graph;
    Element& _element;
};

struct Override {
    const ProviderBase* provider;
    std::function<void(Element&)> fill;
};

// The app-wide registry of provider values. One per application (tests make
// their own). Everything happens on the thread that owns it.
class Graph : public QObject {
    Q_OBJECT
public:
    explicit Graph(std::vector<Override> overrides = {}, QObject* parent = nullptr);
    ~Graph() override;

    template <typename P>
    typename P::Value read(const P& p) {
        return std::any_cast<typename P::Value>(valueOf(ensure(p)));
    }
    // The controller of a controller or settable provider.
    template <typename P>
    auto notifier(const P& p) -> typename P::Controller* {
        return static_cast<typename P::Controller*>(ensure(p).controller);
    }

    // Calls `onChange` whenever the provider's value changes or it is
    // invalidated and created anew, until the returned handle goes (keep it
    // as a member of the object the callback touches) or `receiver` is
    // destroyed, whichever comes first.
    template <typename P>
    [[nodiscard]] Subscription watch(QObject* receiver, const P& p,
                                     std::function<void()> onChange) {
        ensure(p);
        return subscribe(receiver, &p,
                         [f = std::move(onChange)](const std::any&, const std::any&) { f(); });
    }
    // Calls `fn(old, new)` on every change; ends like `watch`.
    template <typename P>
    [[nodiscard]] Subscription listen(
        QObject* receiver, const P& p,
        std::function<void(const typename P::Value&, const typename P::Value&)> fn) {
        ensure(p);
        return subscribe(receiver, &p, [f = std::move(fn)](const std::any& o, const std::any& n) {
            if (!o.has_value() || !n.has_value()) return;
            f(std::any_cast<const typename P::Value&>(o),
              std::any_cast<const typename P::Value&>(n));
        });
    }

    // Drops the value (and controller); the next use creates a fresh one.
    void invalidate(const ProviderBase& p);
    template <typename F>
        requires requires(const F& f) { f.forEachMember([](const ProviderBase&) {}); }
    void invalidate(const F& family) {
        family.forEachMember([this](const ProviderBase& m) { invalidate(m); });
    }

    bool exists(const ProviderBase& p) const { return _elements.count(&p) > 0; }
    // The controller of a provider that exists now, or null; never creates
    // one. For follow-up work: a list dropped at sign-out must not be made
    // again for no account.
    template <typename P>
    auto existingNotifier(const P& p) -> typename P::Controller* {
        return exists(p) ? notifier(p) : nullptr;
    }

    // Delivers deferred notices now (tests).
    void flush();

private:
    friend class Ref;
    friend class Subscription;
    friend class SubscriptionScope;
    using Callback = std::function<void(const std::any&, const std::any&)>;
    struct Sub {
        quint64 id;
        const ProviderBase* provider;
        bool hasReceiver;
        QPointer<QObject> receiver;
        Callback fn;
    };

    Element& ensure(const ProviderBase& p);
    std::any valueOf(Element& e) const;
    Subscription subscribe(QObject* receiver, const ProviderBase* p, Callback fn);
    void unsubscribe(quint64 id);
    void unsubscribeUnder(const QObject* root);
    void addDependency(Element& dependent, const ProviderBase& on);
    void onControllerChanged(const ProviderBase* p);
    void dispose(const ProviderBase* p, bool notifyLater);
    void notify(const ProviderBase* p, const std::any& oldValue, const std::any& newValue);
    void scheduleFlush();
    void maybeAutoDispose(const ProviderBase* p);
    bool inUse(const ProviderBase* p) const;

    std::map<const ProviderBase*, std::unique_ptr<Element>> _elements;
    std::vector<const ProviderBase*> _creationOrder;
    std::map<const ProviderBase*, std::vector<const ProviderBase*>> _dependents;
    std::map<const ProviderBase*, std::any> _published;  // last value seen by listeners
    std::vector<Sub> _subs;
    std::map<const ProviderBase*, std::function<void(Element&)>> _overrides;
    std::vector<const ProviderBase*> _pendingNotices;
    std::vector<const ProviderBase*> _pendingDisposeChecks;
    bool _flushScheduled = false;
    bool _destroying = false;
    quint64 _nextSub = 1;
};

template <typename P>
typename P::Value Ref::watch(const P& p) {
    _graph.addDependency(_element, p);
    return _graph.read(p);
}
template <typename P>
typename P::Value Ref::read(const P& p) {
    return _graph.read(p);
}
template <typename P>
auto Ref::notifier(const P& p) -> typename P::Controller* {
    return _graph.notifier(p);
}

// ---- Provider kinds ---------------------------------------------------------

// Computes one value.
template <typename T>
class ValueProvider final : public ProviderBase {
public:
    using Value = T;
    using Create = std::function<T(Ref&)>;
    ValueProvider(const char* name, Create create, bool autoDispose = false)
        : ProviderBase(name, autoDispose), _create(std::move(create)) {}

    void build(Element& e, Ref& ref) const override { e.value = _create(ref); }

    Override overrideWithValue(T value) const {
        return Override{this, [value](Element& e) { e.value = value; }};
    }

private:
    Create _create;
};

// Holds one value that anyone may set.
template <typename T>
class SettableProvider final : public ProviderBase {
public:
    using Value = T;
    using Controller = Settable<T>;
    SettableProvider(const char* name, T initial)
        : ProviderBase(name, false), _initial(std::move(initial)) {}

    void build(Element& e, Ref&) const override {
        auto c = std::make_shared<Controller>(_initial);
        e.controller = c.get();
        e.owner = c;
        Controller* raw = c.get();
        e.readState = [raw] { return std::any(raw->state()); };
    }

private:
    T _initial;
};

// Owns a controller; observers see its state.
template <typename C>
class ControllerProvider : public ProviderBase {
public:
    using Controller = C;
    using Value = typename C::State;
    using Create = std::function<C*(Ref&)>;
    ControllerProvider(const char* name, Create create, bool autoDispose = false)
        : ProviderBase(name, autoDispose), _create(std::move(create)) {}

    void build(Element& e, Ref& ref) const override {
        std::shared_ptr<C> c(_create(ref));
        e.controller = c.get();
        e.owner = c;
        C* raw = c.get();
        e.readState = [raw] { return std::any(raw->state()); };
    }

private:
    Create _create;
};

// Computes one value asynchronously: loading, then data or error.
template <typename T>
class FutureProvider final : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Create = std::function<QCoro::Task<T>(Ref&)>;

    class Controller final : public AsyncController<T> {
    public:
        explicit Controller(std::function<QCoro::Task<T>()> run) : _run(std::move(run)) {}

    protected:
        QCoro::Task<T> build() override { return _run(); }

    private:
        std::function<QCoro::Task<T>()> _run;
    };

    FutureProvider(const char* name, Create create, bool autoDispose = false)
        : ProviderBase(name, autoDispose), _create(std::move(create)) {}

    void build(Element& e, Ref& ref) const override {
        // The creation function runs at once (reading what it needs from the
        // graph synchronously); its task is awaited by the controller.
        auto task = std::make_shared<std::optional<QCoro::Task<T>>>(_create(ref));
        auto c = std::make_shared<Controller>([task] { return awaitOnce(task); });
        e.controller = c.get();
        e.owner = c;
        Controller* raw = c.get();
        e.readState = [raw] { return std::any(raw->state()); };
    }

private:
    static QCoro::Task<T> awaitOnce(std::shared_ptr<std::optional<QCoro::Task<T>>> task) {
        if (!task->has_value()) throw std::logic_error("future provider awaited twice");
        auto t = std::move(**task);
        task->reset();
        co_return co_await std::move(t);
    }
    Create _create;
};

// One provider per key. Members are created on first use and kept; a
// member's identity is stable for the life of the program.
template <typename Key, typename P>
class Family {
public:
    using MakeMember = std::function<std::unique_ptr<P>(const Key&)>;
    using KeyText = std::function<QString(const Key&)>;
    Family(MakeMember make, KeyText keyText)
        : _make(std::move(make)), _keyText(std::move(keyText)) {}
    Family(const Family&) = delete;

    const P& operator()(const Key& key) const {
        const QString k = _keyText(key);
        auto it = _members.find(k);
        if (it == _members.end()) it = _members.emplace(k, _make(key)).first;
        return *it->second;
    }

    template <typename F>
    void forEachMember(F&& f) const {
        for (auto& [k, m] : _members) f(static_cast<const ProviderBase&>(*m));
    }

private:
    MakeMember _make;
    KeyText _keyText;
    mutable std::map<QString, std::unique_ptr<P>> _members;
};

}  // namespace talvek

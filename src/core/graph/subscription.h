#pragma once

#include <QObject>
#include <QPointer>

namespace talvek {

class Graph;

// Owns one watch of a provider: the watch ends when its handle is destroyed
// or reset, so a view that keeps its handles as members can never be called
// back once its members are gone. Moving a handle moves the watch; an empty
// handle owns nothing. A handle may outlive its graph.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Ends the watch now.
    void reset();
    bool active() const;

private:
    friend class Graph;
    Subscription(Graph* graph, quint64 id);
    QPointer<Graph> _graph;
    quint64 _id = 0;
};

// Ends, when it goes, every watch whose receiver is `root` or lies below it
// in the QObject tree. For a widget tree retired while it still exists (a
// page that waits for deleteLater): nothing it watched may be recreated on
// its behalf meanwhile.
class SubscriptionScope {
public:
    SubscriptionScope() = default;
    SubscriptionScope(Graph& graph, const QObject* root);
    SubscriptionScope(SubscriptionScope&& other) noexcept;
    SubscriptionScope& operator=(SubscriptionScope&& other) noexcept;
    SubscriptionScope(const SubscriptionScope&) = delete;
    SubscriptionScope& operator=(const SubscriptionScope&) = delete;
    ~SubscriptionScope() { reset(); }

    void reset();

private:
    QPointer<Graph> _graph;
    QPointer<const QObject> _root;
};

}  // namespace talvek

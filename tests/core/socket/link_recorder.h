/*
 * Turns signals into lists and counters that a test can compare after waiting, with entries kept
 * in arrival order. The constructor subscribes at once, so build the recorder before starting the
 * link, or the first states are missed.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include "core/socket/socket_service.h"

// Records what a SocketService publishes on its six streams.
struct LinkRecorder {
    explicit LinkRecorder(talvek::SocketService& link) {
        using talvek::SocketService;
        QObject::connect(&link, &SocketService::connectionState, &context,
                         [this](bool up) { states.append(up); });
        QObject::connect(&link, &SocketService::newMessages, &context,
                         [this](const QJsonObject& m) { messages.append(m); });
        QObject::connect(&link, &SocketService::deliveredReceipts, &context,
                         [this](const QString& id) { delivered.append(id); });
        QObject::connect(&link, &SocketService::revokedMessages, &context,
                         [this](const QString& id) { revoked.append(id); });
        QObject::connect(&link, &SocketService::friendEvents, &context, [this] { ++friendEvents; });
        QObject::connect(&link, &SocketService::resyncSignal, &context, [this] { ++resyncs; });
    }

    int ups() const { return int(states.count(true)); }
    int downs() const { return int(states.count(false)); }

    // Receiver of the connections. When it is destroyed with the recorder Qt drops them, so a link
    // that lives longer never calls a lambda whose captured this is gone.
    QObject context;
    QList<bool> states;
    QList<QJsonObject> messages;
    QStringList delivered;
    QStringList revoked;
    int friendEvents = 0;
    int resyncs = 0;
};

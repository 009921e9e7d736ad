#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <ctime>

#include "core/async/manual_clock.h"
#include "data/models/message.h"

using namespace talvek;

namespace {

// Malformed text or a top-level list gives an empty object instead of an error, so a typing slip
// in a row shows up as missing fields.
QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// Stands for having no current user. With it a message does not count as own, even though it has a
// sender.
const std::optional<QString> noUser;

}  // namespace

class MessageTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first test. The setting applies to the whole process, so
    // every later test sees it.
    void initTestCase() {
        // A zone away from UTC, so that a reading left in UTC would show.
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library read TZ again; changing the environment alone need not affect a zone
        // that was already loaded.
        tzset();
    }

    void decodesLenientlyTypedFields() {
        // Ids and type are numbers and the time is in whole seconds, so each of these fields needs
        // a conversion.
        const QJsonObject json = parse(
            R"({"id": 42, "fromId": 7, "content": "hi", "type": 1, "createdAt": 1700000000})");
        // The current user is the text "7" while the record holds the number 7; they match because
        // the sender is turned into text first.
        const Message m = Message::fromJson(json, QStringLiteral("7"));
        QCOMPARE(m.id, QStringLiteral("42"));
        QCOMPARE(m.senderId, QStringLiteral("7"));
        QCOMPARE(m.content, QStringLiteral("hi"));
        QCOMPARE(m.type, MessageType::text);
        QVERIFY(m.isMine);
        // The record has no status; a decoded message counts as sent by default.
        QCOMPARE(m.sendStatus, SendStatus::sent);
        QVERIFY(m.createdAt().has_value());
        // 1,700,000,000 seconds times 1000.
        QCOMPARE(m.createdAtMs, 1'700'000'000'000LL);
        // Local wall time: 2023-11-15 06:13:20 in Shanghai.
        QCOMPARE(m.createdAt()->time(), QTime(6, 13, 20));
        // 28,800 seconds. The wall time alone would not show that the value also carries the local
        // offset.
        QCOMPARE(m.createdAt()->offsetFromUtc(), 8 * 3600);
        QVERIFY(m.raw.isEmpty());  // no sender names or avatars to keep
        QVERIFY(m.receiverId.isEmpty());
        QVERIFY(m.clientMessageId().isEmpty());

        QVERIFY(!Message::fromJson(json, QStringLiteral("8")).isMine);
        QVERIFY(!Message::fromJson(json, noUser).isMine);
    }

    // Each field is looked up under several keys in turn. The rows fix which key wins and what
    // ends the search: null passes on to the next key, while an empty text is taken as the answer.
    void keyChains_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("receiver");  // empty for none
        QTest::addColumn<QString>("content");

        QTest::newRow("first keys") << R"({"id":"a","senderId":"s","receiverId":"r","content":"c"})"
                                    << "a"
                                    << "s"
                                    << "r"
                                    << "c";
        // The numbers 9 and 3 must come out as the texts "9" and "3".
        QTest::newRow("fallback keys") << R"({"messageId":9,"from":3,"toId":"t","body":"b"})"
                                       << "9"
                                       << "3"
                                       << "t"
                                       << "b";
        // The receiver chain reaches as far as groupId, whose number 12 becomes "12". No content
        // key is given, hence the empty last column.
        QTest::newRow("null skips to the next key")
            << R"({"id":null,"_id":"x","senderId":null,"fromId":"f","receiverId":null,"groupId":12})"
            << "x"
            << "f"
            << "12"
            << "";
        // The later keys hold "5", "t" and "z", yet none of them is used, because the earlier key
        // is present. The sender is empty for another reason: it has no key here at all.
        QTest::newRow("empty text stops the chain")
            << R"({"id":"","messageId":"5","content":"","text":"t","receiverId":"","toId":"z"})"
            << ""
            << ""
            << ""
            << "";
        QTest::newRow("nothing at all") << "{}"
                                        << ""
                                        << ""
                                        << ""
                                        << "";
    }
    void keyChains() {
        QFETCH(QString, json);
        // The temporary byte array behind constData() lives until the end of this statement, which
        // is long enough because parse returns an object of its own.
        const Message m = Message::fromJson(parse(json.toUtf8().constData()), noUser);
        QFETCH(QString, id);
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QFETCH(QString, content);
        QCOMPARE(m.id, id);
        QCOMPARE(m.senderId, sender);
        QCOMPARE(m.receiverId, receiver);
        QCOMPARE(m.content, content);
    }

    void types_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<MessageType>("type");
        QTest::newRow("text") << R"({"messageType":"text"})" << MessageType::text;
        // Names are matched with their case, so "TEXT" is not recognised.
        QTest::newRow("upper-case text") << R"({"messageType":"TEXT"})" << MessageType::unknown;
        // Types may also come as numbers, 1 for text and 2 for image; the next row shows that a
        // number written as text is read the same way.
        QTest::newRow("number 2") << R"({"type":2})" << MessageType::image;
        QTest::newRow("text 1") << R"({"type":"1"})" << MessageType::text;
        // When both keys are present and disagree, messageType decides.
        QTest::newRow("messageType before type")
            << R"({"messageType":"video","type":"text"})" << MessageType::video;
        // "emoji" and "gif" are further names for a sticker, as "audio" is for voice.
        QTest::newRow("emoji") << R"({"type":"emoji","mediaUrl":"/u.png"})" << MessageType::sticker;
        QTest::newRow("gif") << R"({"type":"gif","mediaUrl":"/u.png"})" << MessageType::sticker;
        QTest::newRow("audio") << R"({"type":"audio"})" << MessageType::voice;
        QTest::newRow("card") << R"({"type":"card"})" << MessageType::card;
        // A missing type and an unrecognised one such as "poll" end the same way; neither falls
        // back to text.
        QTest::newRow("missing") << "{}" << MessageType::unknown;
        QTest::newRow("other") << R"({"type":"poll"})" << MessageType::unknown;
    }
    void types() {
        QFETCH(QString, json);
        QFETCH(MessageType, type);
        QCOMPARE(Message::fromJson(parse(json.toUtf8().constData()), noUser).type, type);
    }

    void dates_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("ms");  // -1: none
        // This instant is 2023-11-14 22:13:20 in UTC and 06:13:20 on the following day in the test
        // zone; most rows spell it in different ways.
        const qint64 t = 1'700'000'000'000LL;
        // Size tells the unit: 1,700,000,000 is taken as seconds and multiplied by 1000, while the
        // 13-digit number in the next row is used as it stands.
        QTest::newRow("seconds") << QJsonValue(1'700'000'000) << t;
        QTest::newRow("milliseconds") << QJsonValue(t + 123) << t + 123;
        QTest::newRow("iso with zone")
            << QJsonValue(QStringLiteral("2023-11-14T22:13:20.123Z")) << t + 123;
        QTest::newRow("iso with offset")
            << QJsonValue(QStringLiteral("2023-11-15T06:13:20+08:00")) << t;
        // Read as UTC, this text would come out 28,800,000 ms later than t.
        QTest::newRow("iso without zone is local")
            << QJsonValue(QStringLiteral("2023-11-15T06:13:20")) << t;  // TZ is +08:00
        // A negative offset is added back: 16:43:20 plus 5:30 is 22:13:20 in UTC.
        QTest::newRow("iso with a negative offset")
            << QJsonValue(QStringLiteral("2023-11-14T16:43:20.000-05:30")) << t;
        QTest::newRow("iso in UTC without fraction")
            << QJsonValue(QStringLiteral("2023-11-14T22:13:20Z")) << t;
        QTest::newRow("iso with blanks around")
            << QJsonValue(QStringLiteral(" 2023-11-14T22:13:20.123Z ")) << t + 123;
        QTest::newRow("iso leap day")
            << QJsonValue(QStringLiteral("2024-02-29T00:00:00.000Z")) << 1'709'164'800'000LL;
        // February 2023 has 28 days. The date is refused instead of rolling over to 1 March, and
        // the hour 25 below is refused in the same manner.
        QTest::newRow("iso day past the month's end")
            << QJsonValue(QStringLiteral("2023-02-29T00:00:00.000Z")) << -1LL;
        QTest::newRow("iso hour 25")
            << QJsonValue(QStringLiteral("2023-11-14T25:13:20.000Z")) << -1LL;
        QTest::newRow("unparsable text") << QJsonValue(QStringLiteral("yesterday")) << -1LL;
        // A number with a fraction is refused, not rounded. The half is exact in a double at this
        // size, so the row really tests a fraction.
        QTest::newRow("fraction") << QJsonValue(1'700'000'000'000.5) << -1LL;
        QTest::newRow("null") << QJsonValue() << -1LL;
        // A boolean is not read as the number 1.
        QTest::newRow("boolean") << QJsonValue(true) << -1LL;
    }
    void dates() {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, ms);
        const auto d = Message::dateOf(value);
        // Rows marked -1 expect no date at all, and the comparisons below would have nothing to
        // read.
        if (ms < 0) {
            QVERIFY(!d.has_value());
            return;
        }
        QVERIFY(d.has_value());
        QCOMPARE(d->toMSecsSinceEpoch(), ms);
        // Equal milliseconds do not prove a local reading, so offset and wall time are compared
        // with those Qt gives for the same instant.
        QCOMPARE(d->offsetFromUtc(), QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc());
        QCOMPARE(d->time(), QDateTime::fromMSecsSinceEpoch(ms).time());
        // The variant that returns milliseconds must agree with dateOf on every row that has a
        // date.
        QCOMPARE(Message::msSinceEpochOf(value), std::optional<qint64>(ms));
    }

    // The raw member keeps only what describes the sender: senderName, senderAvatar,
    // senderNickname and sender. The rest of the record, including id, senderId, status and
    // chatType, is dropped.
    void keepsOnlyTheSenderMembersOfTheRecord() {
        const QJsonObject sender{{"id", 7}, {"nickname", "Ann"}, {"avatar", "/a.png"}};
        const QJsonObject json{{"id", "1"},
                               {"senderId", 7},
                               {"content", "hi"},
                               {"senderName", "Ann"},
                               {"senderAvatar", "/a.png"},
                               {"senderNickname", QJsonValue()},
                               {"sender", sender},
                               {"status", "sent"},
                               {"chatType", "group"}};
        const Message m = Message::fromJson(json, noUser);
        // senderNickname is null in the record and is still kept: a key that is present survives
        // whatever its value.
        const QJsonObject kept{{"senderName", "Ann"},
                               {"senderAvatar", "/a.png"},
                               {"senderNickname", QJsonValue()},
                               {"sender", sender}};
        QCOMPARE(m.raw, kept);
        // Another message of the same sender reads the same members.
        QJsonObject next = json;
        next.insert("id", "2");
        QCOMPARE(Message::fromJson(next, noUser).raw, kept);
        // A changed name is not mixed up with the earlier one.
        next.insert("senderName", "Ann B");
        // The nested sender object still says "Ann", so the new name can only come from this
        // record's own senderName.
        QCOMPARE(Message::fromJson(next, noUser).raw.value("senderName").toString(),
                 QStringLiteral("Ann B"));
    }

    // A message counts as read when either its flag or its status says so.
    void readFlag_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("read");
        // "delivered" is enough; the status need not be "read".
        QTest::newRow("delivered status") << R"({"status":"delivered"})" << true;
        QTest::newRow("read status") << R"({"status":"read"})" << true;
        // The text "0" must count as false, although it is not empty.
        QTest::newRow("text 0 and sent") << R"({"isRead":"0","status":"sent"})" << false;
        QTest::newRow("flag 1") << R"({"read":1})" << true;
        // A false flag does not overrule the status, since one positive sign is sufficient.
        QTest::newRow("false flag, delivered status")
            << R"({"isRead":false,"status":"delivered"})" << true;
        QTest::newRow("nothing") << "{}" << false;
    }
    void readFlag() {
        QFETCH(QString, json);
        QFETCH(bool, read);
        QCOMPARE(Message::fromJson(parse(json.toUtf8().constData()), noUser).isRead, read);
    }

    // Covers media taken from the content when the record gives none. A content that is nothing
    // but an image link supplies the media address and turns a text or unknown message into a
    // sticker.
    void mediaSniffing_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<MessageType>("type");
        QTest::addColumn<QString>("mediaUrl");  // "<none>" for none

        // Blanks around the link are cut off, the extension matches in upper case, and the query
        // after it is allowed and kept.
        QTest::newRow("image link as text becomes a sticker")
            << R"({"type":"text","content":" https://x.example/a/B.PNG?w=1 "})"
            << MessageType::sticker << "https://x.example/a/B.PNG?w=1";
        // The whole content has to be the link; one word before it leaves the message as plain
        // text.
        QTest::newRow("link after words stays text")
            << R"({"type":"text","content":"look https://x.example/a.png"})" << MessageType::text
            << "<none>";
        // No type is given at all, and a server path under /uploads/ works like a full link.
        QTest::newRow("uploads gif, unknown type")
            << R"({"content":"/uploads/cat.gif"})" << MessageType::sticker << "/uploads/cat.gif";
        QTest::newRow("fragment after extension is no image")
            << R"({"type":"text","content":"https://x.example/a.png#top"})" << MessageType::text
            << "<none>";
        // Only the address is filled in here; a message already marked as an image is not turned
        // into a sticker.
        QTest::newRow("image type keeps its type")
            << R"({"type":"image","content":"https://x.example/a.jpg"})" << MessageType::image
            << "https://x.example/a.jpg";
        // With media present the content is not used, so the type also stays text.
        QTest::newRow("given media wins")
            << R"({"type":"text","content":"https://x.example/a.jpg","mediaUrl":"/m.png"})"
            << MessageType::text << "/m.png";
        // An empty "url" counts as missing and does not block the lookup in the content.
        QTest::newRow("empty media is sniffed")
            << R"({"type":"text","content":"https://x.example/a.jpeg","url":""})"
            << MessageType::sticker << "https://x.example/a.jpeg";
        // For a sticker type any content serves as media, link or not: " smile " gives "smile".
        // Content made only of blanks gives nothing, as the next row shows.
        QTest::newRow("sticker content as media")
            << R"({"type":"face","content":" smile "})" << MessageType::sticker << "smile";
        QTest::newRow("sticker without content")
            << R"({"type":"sticker","content":"  "})" << MessageType::sticker << "<none>";
    }
    void mediaSniffing() {
        QFETCH(QString, json);
        QFETCH(MessageType, type);
        QFETCH(QString, mediaUrl);
        const QJsonObject object = parse(json.toUtf8().constData());
        const Message m = Message::fromJson(object, noUser);
        QCOMPARE(m.type, type);
        QCOMPARE(m.mediaUrl().isEmpty() ? QStringLiteral("<none>") : m.mediaUrl(), mediaUrl);
        // Trimming touches only the media address. In the first row the content keeps its outer
        // blanks.
        QCOMPARE(m.content, object.value("content").toString());  // content never changes
    }

    // Tests the link check on its own: it wants http, https or a leading /uploads/, no blank
    // inside, and a known image extension at the end or just before a query.
    void imageLinks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("image");
        QTest::newRow("https png") << "https://a.b/c.png" << true;
        QTest::newRow("http jpg with query") << "http://a.b/c.JPG?x=1&y=2" << true;
        QTest::newRow("uploads webp") << "/uploads/a.webp" << true;
        QTest::newRow("bmp") << "https://a.b/c.bmp" << true;
        QTest::newRow("svg") << "https://a.b/c.svg" << false;
        // The same path with a leading slash would pass.
        QTest::newRow("relative") << "uploads/a.png" << false;
        QTest::newRow("ftp") << "ftp://a.b/c.png" << false;
        QTest::newRow("inner blank") << "https://a.b/c d.png" << false;
        // U+3000 lies outside ASCII, so a check for the plain space character alone would let this
        // row through.
        QTest::newRow("inner ideographic blank")
            << QString::fromUtf8("https://a.b/c\u3000d.png") << false;
        QTest::newRow("fragment") << "https://a.b/c.png#x" << false;
        QTest::newRow("empty") << "   " << false;
    }
    void imageLinks() {
        QFETCH(QString, text);
        QFETCH(bool, image);
        QCOMPARE(looksLikeImageUrl(text), image);
    }

    // The quoted message may arrive as an object or as a text that itself contains JSON; both must
    // give the same two fields. Anything unusable gives no quote and leaves the rest of the
    // message decoded.
    void replySnapshots_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");     // "<none>" for none
        QTest::addColumn<QString>("content");  // "<none>" for none
        QTest::newRow("object") << R"({"replySnapshot":{"senderName":"Ann","content":"yo"}})"
                                << "Ann"
                                << "yo";
        // The inner JSON is stored as a text member, and toJson() adds the escapes for its quotes,
        // so the row needs none written by hand.
        QTest::newRow("json text")
            << QString::fromUtf8(
                   QJsonDocument(
                       QJsonObject{
                           {"replySnapshot",
                            QStringLiteral(R"({"senderName":"Bo","content":"hey","senderId":3})")}})
                       .toJson())
            << "Bo"
            << "hey";
        QTest::newRow("malformed text") << "{\"id\":\"1\",\"replySnapshot\":\"{oops\"}"
                                        << "<none>"
                                        << "<none>";
        QTest::newRow("blank text") << R"({"replySnapshot":"  "})"
                                    << "<none>"
                                    << "<none>";
        // Valid JSON, but not an object, so there are no members to read.
        QTest::newRow("text of a list") << R"({"replySnapshot":"[1]"})"
                                        << "<none>"
                                        << "<none>";
        // An empty text is held as no text.
        QTest::newRow("empty content only") << R"({"replySnapshot":{"content":""}})"
                                            << "<none>"
                                            << "<none>";
        // The two fields are independent: a missing name does not discard the content.
        QTest::newRow("content only") << R"({"replySnapshot":{"content":"yo"}})"
                                      << "<none>"
                                      << "yo";
    }
    void replySnapshots() {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(QString, content);
        const Message m = Message::fromJson(parse(json.toUtf8().constData()), noUser);
        QCOMPARE(m.replySenderName().isEmpty() ? QStringLiteral("<none>") : m.replySenderName(),
                 name);
        QCOMPARE(m.replyContent().isEmpty() ? QStringLiteral("<none>") : m.replyContent(), content);
    }

    void fullUrls_data() {
        QTest::addColumn<QString>("path");  // "<none>" for none
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");  // "<none>" for none
        // Base and path both bring a slash at the joint, and only one remains; the next row has
        // neither, and one is added.
        QTest::newRow("leading slash") << "/uploads/a.png"
                                       << "http://h:1/"
                                       << "http://h:1/uploads/a.png";
        QTest::newRow("no leading slash") << "uploads/a.png"
                                          << "http://h:1"
                                          << "http://h:1/uploads/a.png";
        QTest::newRow("absolute") << "https://cdn/x.png"
                                  << "http://h:1"
                                  << "https://cdn/x.png";
        // The test for an absolute address looks no further than the letters "http", so this path
        // comes back unchanged.
        QTest::newRow("http prefix only") << "httpfoo"
                                          << "http://h:1"
                                          << "httpfoo";
        // An empty path gives no address, not the bare base.
        QTest::newRow("empty") << ""
                               << "http://h:1"
                               << "<none>";
        QTest::newRow("none") << "<none>"
                              << "http://h:1"
                              << "<none>";
    }
    void fullUrls() {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(QString, url);
        const std::optional<QString> p =
            path == u"<none>" ? std::nullopt : std::optional<QString>(path);
        QCOMPARE(Message::fullUrlOf(p, base).value_or(QStringLiteral("<none>")), url);
    }

    // copyWith replaces the fields that are named and copies the others. It cannot be used to
    // empty a field: a message moved from failed to sent still carries its failure reason and
    // code.
    void copyWithNeverClears() {
        Message failed;
        failed.id = QStringLiteral("temp_c1");
        failed.sendStatus = SendStatus::failed;
        failed.setFailReason(QStringLiteral("对方已将你删除"));
        failed.setFailCode(QStringLiteral("DELETED_BY_OTHER"));
        failed.setReplyContent(QStringLiteral("quoted"));
        failed.setUploadProgress(0.5);

        const Message sent = failed.copyWith({.sendStatus = SendStatus::sent});
        QCOMPARE(sent.sendStatus, SendStatus::sent);
        QCOMPARE(sent.failReason(), failed.failReason());
        QCOMPARE(sent.failCode(), failed.failCode());
        QCOMPARE(sent.replyContent(), failed.replyContent());
        QCOMPARE(sent.uploadProgress(), failed.uploadProgress());
        QCOMPARE(sent.id, failed.id);

        // Designated initialisers must follow the declaration order of the struct, so isRead has
        // to stay declared before uploadProgress for this to compile.
        const Message read = failed.copyWith({.isRead = true, .uploadProgress = 0.75});
        QVERIFY(read.isRead);
        QCOMPARE(read.uploadProgress(), std::optional<double>(0.75));
        // This copy was made from the failed message, not from the sent one, and the status was
        // not named.
        QCOMPARE(read.sendStatus, SendStatus::failed);
    }

    void clientMessageIdsAreUniqueAndShaped() {
        ManualClock clock;  // time stands still: every call falls in one millisecond
        static const QRegularExpression shape(QStringLiteral("^c\\d{16}$"));
        QSet<QString> seen;
        QString previous;
        // 2000 rising numbers span at least 1999, more than the last three digits can hold. The
        // part in front of them must therefore move on although the clock stands still.
        for (int i = 0; i < 2000; ++i) {
            const QString id = newClientMessageId(clock);
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            QVERIFY(!seen.contains(id));
            // The leading "c" is cut off and the rest compared as a number; 16 digits fit in 64
            // bits. The first round has no predecessor to compare with.
            QVERIFY(previous.isEmpty() || id.mid(1).toLongLong() > previous.mid(1).toLongLong());
            seen.insert(id);
            previous = id;
        }
        // Dropping the last three digits leaves a millisecond value. It may run ahead of the
        // stopped clock, hence >= and not equality.
        QVERIFY(previous.mid(1).toLongLong() / 1000 >= clock.nowMs());
        QCOMPARE(temporaryMessageId(QStringLiteral("c1")), QStringLiteral("temp_c1"));
        QVERIFY(isTemporaryMessageId(QStringLiteral("temp_c1")));
        QVERIFY(!isTemporaryMessageId(QStringLiteral("c1")));
    }

    // chatType settles the kind when present; otherwise a usable groupId marks a group.
    void payloadKinds_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("kind");
        QTest::newRow("group chat type")
            << R"({"chatType":"group"})" << int(PayloadChatKind::groupChat);
        QTest::newRow("private chat type with null group")
            << R"({"chatType":"private","groupId":null})" << int(PayloadChatKind::privateChat);
        QTest::newRow("group id only") << R"({"groupId":7})" << int(PayloadChatKind::groupChat);
        // An empty id does not count as a group marker.
        QTest::newRow("empty group id") << R"({"groupId":""})" << int(PayloadChatKind::unknown);
        // A receiver alone is not taken as proof of a private chat, so callers must be ready for
        // unknown.
        QTest::newRow("no markers") << R"({"receiverId":"3"})" << int(PayloadChatKind::unknown);
    }
    void payloadKinds() {
        QFETCH(QString, json);
        QFETCH(int, kind);
        QCOMPARE(int(payloadChatKind(parse(json.toUtf8().constData()))), kind);
    }

    // Writing is not the reverse of reading for every type: a location goes out as "text", and
    // fromJson reads "text" back as a text message.
    void wireTypes() {
        QCOMPARE(messageTypeToWire(MessageType::sticker), QStringLiteral("sticker"));
        QCOMPARE(messageTypeToWire(MessageType::file), QStringLiteral("file"));
        QCOMPARE(messageTypeToWire(MessageType::location), QStringLiteral("text"));
        QCOMPARE(messageTypeToWire(MessageType::unknown), QStringLiteral("text"));
    }
};

// Needs only a QCoreApplication. The .moc include has to follow the class, since its Q_OBJECT code
// is generated from this source.
QTEST_GUILESS_MAIN(MessageTest)
#include "message_test.moc"

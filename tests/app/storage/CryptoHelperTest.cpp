// Values sealed with AES-256-GCM under a key string: round trips, the blob's
// layout, the settings store, the failure table with its log lines, and an
// independent implementation (Python's cryptography package) opening our
// blobs and sealing blobs we open.

#include "storage/CryptoHelper.h"
#include "storage/SymmetricKey.h"

#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <fstream>
#include <limits>
#include <mutex>
#include <vector>

namespace lumo {
namespace {

// Test keys only: the application's key strings come from its caller at run time.
const QString kKey = QStringLiteral("4f1c9a7e2b6d8035c1e7a9f2d4b6c8e0a3f5b7d9c1e3a5f7b9d1c3e5a7f9b1d3");
const QString kOtherKey = QStringLiteral("9b2e4d6f8a1c3e5b7d9f1a3c5e7b9d1f3a5c7e9b1d3f5a7c9e1b3d5f7a9c1e3b");
// Characters outside ASCII make the key depend on the encoding: é takes two bytes in UTF-8 and 🔑
// four, and another encoding would give another digest.
const QString kUnicodeKey = QString::fromUtf16(u"clé-🔑-6a0f3e9b1c7d2e8f4a5b6c7d8e9f0a1b");

// A nested record with its own codec.
struct Trip {
    // Starts the helper's log lines for this type, as in "Trip 解密失败"; the expected lines below
    // rely on it.
    static constexpr const char* kTypeName = "Trip";
    struct Lens {
        double baselineMillimetres = 0;
        bool wide = false;
        bool operator==(const Lens&) const = default;
    };
    QString name;
    int64_t frames = 0;
    QStringList tags;
    Lens lens;

    bool operator==(const Trip&) const = default;

    QJsonValue toJson() const {
        // The cast on frames settles the overload: where int64_t is long, it is a different type
        // from qint64 (long long), and the choice among QJsonValue's constructors would be
        // ambiguous.
        return QJsonObject{{"name", name},
                           {"frames", static_cast<qint64>(frames)},
                           {"tags", QJsonArray::fromStringList(tags)},
                           {"lens", QJsonObject{{"baselineMillimetres", lens.baselineMillimetres}, {"wide", lens.wide}}}};
    }
    static Result<Trip> fromJson(const QJsonValue& json) {
        const QJsonObject object = json.toObject();
        // Only name and lens decide whether the shape is right. A missing frames reads as 0,
        // missing tags as an empty list, and missing lens members as 0 and false.
        if (!json.isObject() || !object.value("name").isString() || !object.value("lens").isObject()) {
            return Error::make(ErrorKind::InvalidInput, "Expected to decode Trip but found another shape instead.");
        }
        Trip trip;
        trip.name = object.value("name").toString();
        trip.frames = object.value("frames").toInteger();
        for (const QJsonValue& tag : object.value("tags").toArray()) {
            trip.tags.append(tag.toString());
        }
        const QJsonObject lens = object.value("lens").toObject();
        trip.lens = Lens{lens.value("baselineMillimetres").toDouble(), lens.value("wide").toBool()};
        return trip;
    }
};

// No field holds its default, so a codec that lost one would break equality in a round trip.
const Trip kTrip{QString::fromUtf16(u"Île d’Oléron 🌊"), 1800, {"beach", QString::fromUtf16(u"日没")}, {64.5, true}};
const QString kText = QString::fromUtf16(u"Grüße aus 東京 🎉");

// Key strings and value texts of these tests, none of which may reach the log.
QStringList secrets();

// Every message of the helper's log category while a capture lives; when it
// goes, it checks that none of them holds a key string or a value's text.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    // Clears what an earlier capture left and notes where its own text starts, before the handler
    // goes in. The lines are shared, so a second capture made while one lives would empty the
    // first one's lines; the tests let one end before the next begins.
    LogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        m_start = allText().size();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // The previous handler goes back first, so the check reads a text this capture no longer adds
    // to. EXPECT is used because gtest's ASSERT returns from the function, which does not compile
    // in a destructor. everything() takes the lock itself, and the mutex is not recursive, so it
    // must not be held here.
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        const QString text = everything();
        for (const QString& secret : secrets()) {
            EXPECT_FALSE(text.contains(secret)) << "the log holds " << secret.toStdString();
        }
    }

    // Swapping hands over the lines so far and leaves the list empty, so the next take() sees only
    // what came later. allText is untouched, which lets the destructor check lines already taken.
    std::vector<Line> take() {
        std::lock_guard lock(mutex());
        std::vector<Line> taken;
        taken.swap(lines());
        return taken;
    }
    // Everything the category wrote while this capture lived.
    QString everything() const {
        std::lock_guard lock(mutex());
        return allText().mid(m_start);
    }

private:
    // Qt takes a plain function pointer as its handler, so this is static and what it fills is
    // static too. Messages of other categories end here and are not passed to m_previous.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (QByteArray(context.category) != CryptoHelper::logger().categoryName()) {
            return;
        }
        std::lock_guard lock(mutex());
        lines().push_back({type, text});
        allText() += text + u'\n';
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::vector<Line>& lines() {
        static std::vector<Line> instance;
        return instance;
    }
    static QString& allText() {
        static QString instance;
        return instance;
    }

    QtMessageHandler m_previous = nullptr;
    qsizetype m_start = 0;
};

int count(const std::vector<LogCapture::Line>& lines, QtMsgType type) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.type == type; }));
}

// Seals, checks the size, opens again. The blob is a 12-byte nonce, a ciphertext as long as the
// JSON and a 16-byte tag, hence + 28: the number 42 is two bytes of JSON and gives 30. The last
// line compares an optional with a value, so a failed decryption fails it too.
template <typename T>
void expectRoundTrip(const T& value, const QString& key) {
    const std::optional<QByteArray> blob = CryptoHelper::encrypt(value, key);
    ASSERT_TRUE(blob.has_value());
    const QByteArray json = encodeJson(value).value();
    EXPECT_EQ(blob->size(), json.size() + 28);
    EXPECT_FALSE(blob->contains(json));
    EXPECT_EQ(CryptoHelper::decrypt<T>(*blob, key), value);
}

TEST(CryptoHelper, RoundTripsValuesOfSeveralShapes) {
    LogCapture log;
    // The magnitude is 2^53 + 1, the first whole number a double cannot hold; a codec passing
    // through double would give back a number ending in 992.
    expectRoundTrip<int64_t>(-9007199254740993LL, kKey);
    expectRoundTrip<double>(0.1, kKey);
    expectRoundTrip<bool>(true, kKey);
    expectRoundTrip(kText, kKey);
    expectRoundTrip(QString(), kKey);  // "" is two bytes of JSON
    expectRoundTrip(kTrip, kKey);
    expectRoundTrip(kTrip, kUnicodeKey);
    // Sealing and opening write no line when they succeed; the success line in the store's test
    // comes from setEncrypted.
    EXPECT_TRUE(log.take().empty());
    // The plaintext is the compact JSON text.
    EXPECT_EQ(encodeJson(QString::fromUtf8("a\"b")).value(), QByteArray("\"a\\\"b\""));
    EXPECT_EQ(encodeJson<int64_t>(42).value(), QByteArray("42"));
    EXPECT_FALSE(encodeJson(kTrip).value().contains('\n'));
}

TEST(CryptoHelper, FreshNonceEveryTimeAndTheKeyIsTheDigestOfTheString) {
    const std::optional<QByteArray> first = CryptoHelper::encrypt(kTrip, kKey);
    const std::optional<QByteArray> second = CryptoHelper::encrypt(kTrip, kKey);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // The first 12 bytes are the nonce. GCM's protection breaks down when a nonce repeats under
    // one key, so even equal values under one key string must differ here.
    EXPECT_NE(first->left(12), second->left(12));
    EXPECT_EQ(CryptoHelper::decrypt<Trip>(*first, kKey), kTrip);
    EXPECT_EQ(CryptoHelper::decrypt<Trip>(*second, kKey), kTrip);

    // The key each string gives, against an independent SHA-256.
    for (const QString& keyString : {kUnicodeKey, kKey, QStringLiteral("x")}) {
        SCOPED_TRACE(keyString.toStdString());
        const SymmetricKey key = CryptoHelper::symmetricKey(keyString);
        ASSERT_TRUE(key.isValid());
        const QByteArray expected = QCryptographicHash::hash(keyString.toUtf8(), QCryptographicHash::Sha256);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.bytes().data()), 32), expected);
        EXPECT_EQ(CryptoHelper::symmetricKey(keyString).bytes(), key.bytes());
    }
    EXPECT_NE(CryptoHelper::symmetricKey(kKey).bytes(), CryptoHelper::symmetricKey(kKey + QLatin1Char(' ')).bytes());
}

TEST(CryptoHelper, EachFailureGivesNothingAndOneErrorLine) {
    const QByteArray blob = CryptoHelper::encrypt(kTrip, kKey).value();
    const auto flipped = [&](qsizetype index) {
        QByteArray altered = blob;
        altered[index] = static_cast<char>(altered[index] ^ 0x01);
        return altered;
    };
    struct Row {
        const char* name;
        QByteArray blob;
        QString key;
        const char* lineHas;
    };
    // The size limit lies between 27 and 28, the length of nonce plus tag. At 28 bytes the
    // ciphertext is empty and the 16 bytes read as the tag are really the start of the ciphertext,
    // so the size passes and authentication fails. The three flips hit index 3 in the nonce, 17 in
    // the ciphertext and the last byte of the tag; authentication covers all three parts.
    const Row rows[] = {
        {"another key string", blob, kOtherKey, "Trip 解密失败: Authentication failed"},
        {"empty blob", QByteArray(), kKey, "Trip 解密失败: Incorrect parameter size"},
        {"27 bytes", blob.left(27), kKey, "Trip 解密失败: Incorrect parameter size"},
        {"28 bytes", blob.left(28), kKey, "Trip 解密失败: Authentication failed"},
        {"nonce byte flipped", flipped(3), kKey, "Trip 解密失败: Authentication failed"},
        {"ciphertext byte flipped", flipped(12 + 5), kKey, "Trip 解密失败: Authentication failed"},
        {"tag byte flipped", flipped(blob.size() - 1), kKey, "Trip 解密失败: Authentication failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        EXPECT_EQ(CryptoHelper::decrypt<Trip>(row.blob, row.key), std::nullopt);
        const std::vector<LogCapture::Line> lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, QtCriticalMsg);
        EXPECT_TRUE(lines[0].text.startsWith(QString::fromUtf8(row.lineHas))) << lines[0].text.toStdString();
    }

    // A sealed value read as a type it does not match: the line carries the decoding error.
    LogCapture log;
    const QByteArray text = CryptoHelper::encrypt(QStringLiteral("forty-two"), kKey).value();
    // Here the key is right and authentication succeeds; decoding the JSON as a number is what
    // fails. The error names the kind of value found, a string, and not its text.
    EXPECT_EQ(CryptoHelper::decrypt<int64_t>(text, kKey), std::nullopt);
    const std::vector<LogCapture::Line> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    EXPECT_EQ(lines[0].text, QString::fromUtf8("Int 解密失败: Expected to decode Int but found a string instead."));
}

TEST(CryptoHelper, TheStoreHoldsTheBlobAndKeepsTheOldValueWhenSealingFails) {
    test::TemporaryDirectory directory;
    const QString path = QString::fromStdString(directory.file("defaults.ini"));
    SettingsStore defaults(path);
    const QString tripKey = QStringLiteral("lastTrip");
    {
        LogCapture log;
        CryptoHelper::setEncrypted(defaults, kTrip, tripKey, kKey);
        const std::vector<LogCapture::Line> lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, QtDebugMsg);
        EXPECT_EQ(lines[0].text, QString::fromUtf8("存储加密 Trip 成功"));
    }
    const QByteArray json = encodeJson(kTrip).value();
    const QByteArray stored = defaults.value(tripKey).toByteArray();
    EXPECT_EQ(stored.size(), json.size() + 28);
    EXPECT_FALSE(stored.contains(json));
    // Read while defaults is still alive, so the value must have reached the disk without waiting
    // for the store's destructor.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_FALSE(onDisk.contains(json));
    EXPECT_FALSE(onDisk.contains("Oléron") || onDisk.contains("beach"));

    // Read back through another store on the same file.
    SettingsStore reopened(path);
    EXPECT_EQ(CryptoHelper::decryptedValue<Trip>(reopened, tripKey, kKey), kTrip);

    // A value that cannot be sealed (JSON has no NaN) writes nothing.
    const QString numberKey = QStringLiteral("ratio");
    CryptoHelper::setEncrypted(defaults, 1.5, numberKey, kKey);
    const QVariant before = defaults.value(numberKey);
    {
        LogCapture log;
        CryptoHelper::setEncrypted(defaults, std::numeric_limits<double>::quiet_NaN(), numberKey, kKey);
        const std::vector<LogCapture::Line> lines = log.take();
        // Sealing first writes the reason at debug level, then setEncrypted adds its own failure
        // line at critical level, so the order is fixed.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].type, QtDebugMsg);
        EXPECT_TRUE(lines[0].text.startsWith(QString::fromUtf8("Double 加密失败: "))) << lines[0].text.toStdString();
        EXPECT_EQ(lines[1].type, QtCriticalMsg);
        EXPECT_EQ(lines[1].text, QString::fromUtf8("存储加密 Double 失败"));
    }
    // Compares the stored blob, not the number: sealing 1.5 again would use a fresh nonce and show
    // up as a difference.
    EXPECT_EQ(defaults.value(numberKey), before);
    EXPECT_EQ(CryptoHelper::decryptedValue<double>(defaults, numberKey, kKey), 1.5);

    // Nothing written under a key: nothing, and no line. A text under the key is no data either.
    LogCapture log;
    EXPECT_EQ(CryptoHelper::decryptedValue<Trip>(defaults, QStringLiteral("neverWritten"), kKey), std::nullopt);
    defaults.setValue(QStringLiteral("plain"), QStringLiteral("hello"));
    // A string under the key is not taken for a blob, so no decryption is tried; a failed one
    // would have logged an error line.
    EXPECT_EQ(CryptoHelper::decryptedValue<QString>(defaults, QStringLiteral("plain"), kKey), std::nullopt);
    EXPECT_TRUE(log.take().empty());
    // A wrong key string on a stored value: one error line.
    EXPECT_EQ(CryptoHelper::decryptedValue<Trip>(defaults, tripKey, kOtherKey), std::nullopt);
    EXPECT_EQ(count(log.take(), QtCriticalMsg), 1);
}

// Python's cryptography package (Debian's python3-cryptography) as an
// independent AES-GCM: key = SHA-256 of the key string, blob = nonce, ciphertext, tag.
const char* const kPythonAesGcm = R"(
import hashlib, os, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
mode, key, data = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
aead = AESGCM(hashlib.sha256(key).digest())
if mode == "open":
    sys.stdout.write(aead.decrypt(data[:12], data[12:], None).hex())
else:
    nonce = os.urandom(12)
    sys.stdout.write((nonce + aead.encrypt(nonce, data, None)).hex())
)";

// Gives nothing when Python cannot start, runs out of time, crashes or ends with a non-zero code.
// A wrong key makes aead.decrypt raise, which ends the script with such a code, so a refusal reads
// as nullopt as well. Data travels in as hex because a command-line argument cannot hold zero
// bytes.
std::optional<QByteArray> runPython(const QString& mode, const QString& key, const QByteArray& data) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kPythonAesGcm), mode,
                  QString::fromLatin1(key.toUtf8().toHex()), QString::fromLatin1(data.toHex())});
    if (!python.waitForFinished(test::kHangMs) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        return std::nullopt;
    }
    return QByteArray::fromHex(python.readAllStandardOutput());
}

// Imports the same module as the script, so a missing interpreter and a missing package both
// answer false, and the test is skipped, not failed.
bool pythonCryptographyAvailable() {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import cryptography.hazmat.primitives.ciphers.aead")});
    return python.waitForFinished(test::kHangMs) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// Sealing needs a key string, and storing needs a file that takes the blob:
// either way the call says it failed, the log has the failure line and no
// success line, and the key keeps what it held.
TEST(CryptoHelper, NoKeyStringOrAStoreThatCannotWriteIsAFailure) {
    test::TemporaryDirectory directory;
    // A plain file where the second case needs a folder: a-file/defaults.ini cannot be made,
    // whatever the user's permissions.
    std::ofstream(directory.file("a-file")) << "x";
    struct Case {
        const char* name;
        QString storePath;
        QString key;
        const char* firstLine;  // at debug level, before the failure line; empty for none
    };
    const Case cases[] = {
        {"empty key string", QString::fromStdString(directory.file("defaults.ini")), QString(),
         "Trip 加密失败: No key string was given."},
        {"store in a folder that cannot be made", QString::fromStdString(directory.file("a-file/defaults.ini")), kKey,
         ""},
    };
    const QString tripKey = QStringLiteral("lastTrip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStore defaults(c.storePath);
        LogCapture log;
        EXPECT_FALSE(CryptoHelper::setEncrypted(defaults, kTrip, tripKey, c.key));
        const std::vector<LogCapture::Line> lines = log.take();
        std::vector<LogCapture::Line> expected;
        // Without a key string, sealing fails and says why first. With a good key, sealing works
        // and only the write fails, so that case expects the failure line alone.
        if (*c.firstLine)
            expected.push_back({QtDebugMsg, QString::fromUtf8(c.firstLine)});
        expected.push_back({QtCriticalMsg, QString::fromUtf8("存储加密 Trip 失败")});
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].type, expected[i].type) << i;
            EXPECT_EQ(lines[i].text, expected[i].text) << i;
        }
        if (c.key.isEmpty()) {
            EXPECT_FALSE(defaults.contains(tripKey)) << "nothing is written";
        }
    }
    EXPECT_EQ(CryptoHelper::encrypt(kTrip, QString()), std::nullopt);
    // encrypt turns a failure into nullopt; seal returns a Result, which is where the kind of
    // error can be checked.
    const Result<QByteArray> sealed = CryptoHelper::seal("{}", QString());
    ASSERT_FALSE(sealed.ok());
    EXPECT_EQ(sealed.error().kind, ErrorKind::InvalidInput);
}

TEST(CryptoHelper, AnIndependentAesGcmOpensOurBlobsAndSealsOnesWeOpen) {
    if (!pythonCryptographyAvailable()) {
        GTEST_SKIP() << "/usr/bin/python3 with the cryptography package (Debian's python3-cryptography) is not "
                        "installed; scripts/setup installs it";
    }
    // The second string has characters outside ASCII, so both sides agree only if each hashes its
    // UTF-8 bytes.
    for (const QString& key : {kKey, kUnicodeKey}) {
        SCOPED_TRACE(key.toStdString());
        const QByteArray ours = CryptoHelper::encrypt(kTrip, key).value();
        EXPECT_EQ(runPython(QStringLiteral("open"), key, ours), encodeJson(kTrip).value());
        // Theirs, opened by us.
        const std::optional<QByteArray> theirs = runPython(QStringLiteral("seal"), key, encodeJson(kTrip).value());
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(theirs->size(), encodeJson(kTrip).value().size() + 28);
        EXPECT_EQ(CryptoHelper::decrypt<Trip>(*theirs, key), kTrip);
        // And not under another key string, on either side.
        EXPECT_EQ(runPython(QStringLiteral("open"), kOtherKey, ours), std::nullopt);
    }
}

// The lines of every kind of failure name the type and the failure only.
TEST(CryptoHelper, TheLogNeverHoldsKeysOrPlaintexts) {
    LogCapture log;
    const QByteArray blob = CryptoHelper::encrypt(kTrip, kKey).value();
    EXPECT_FALSE(CryptoHelper::decrypt<Trip>(blob, kOtherKey).has_value());
    EXPECT_FALSE(CryptoHelper::decrypt<int64_t>(blob, kKey).has_value());
    EXPECT_FALSE(CryptoHelper::decrypt<QString>(CryptoHelper::encrypt(kText, kUnicodeKey).value(), kKey).has_value());
    EXPECT_FALSE(CryptoHelper::encrypt(std::numeric_limits<double>::infinity(), kKey).has_value());
    // Four failures, four lines: two wrong key strings, one wrong type and one infinity, which
    // JSON cannot hold. The sealings that succeed add none.
    EXPECT_EQ(log.take().size(), 4u);
    const SymmetricKey key(kKey);
    // secrets() lists the key strings but not the digest made from them, so the digest is looked
    // for here, as hex and as raw bytes; fromLatin1 maps each byte to one character.
    const QByteArray keyBytes(reinterpret_cast<const char*>(key.bytes().data()), 32);
    EXPECT_FALSE(log.everything().contains(QString::fromLatin1(keyBytes.toHex())));
    EXPECT_FALSE(log.everything().contains(QString::fromLatin1(keyBytes)));
}

// The destructor of LogCapture searches for these, so a new key string or value text is covered
// only once it is added here. The name and "beach" stand beside the whole JSON to catch a log that
// holds just a part of it.
QStringList secrets() {
    return {kKey, kOtherKey, kUnicodeKey, kTrip.name, QString::fromUtf8(encodeJson(kTrip).value()), kText,
            QStringLiteral("forty-two"), QStringLiteral("beach")};
}

}  // namespace
}  // namespace lumo

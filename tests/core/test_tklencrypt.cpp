/*
 * Tests TklEncrypt, which combines each byte of a text with a repeating key and writes the result
 * as uppercase hex, two characters per byte. The key is a static setting shared by all instances,
 * so TearDown resets it to the default after every test. The cases cover the default key, round
 * trips, the 255-byte limit, rejection of bad hex, the Test check for text that can be encoded,
 * and switching keys.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/tklencrypt.h"
#include "tests/core/qtprint.h"

namespace {

class TklEncryptTest : public ::testing::Test {
 protected:
  // Resetting with an empty key brings back the default key, so a key changed in one test cannot
  // affect the next.
  void TearDown() override { TklEncrypt::SetKey({}); }
  TklEncrypt e;
};

bool IsUpperHex(const QString& s) { return QRegularExpression("^[0-9A-F]*$").match(s).hasMatch(); }

TEST_F(TklEncryptTest, DefaultKeyIsFortyLettersBlanksAndDigits) {
  const QByteArray key = TklEncrypt::DefaultKey();
  EXPECT_EQ(key.size(), 40);
  // The default key is checked only for its length and its characters, never for its content.
  EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9 ]+$").match(QString::fromLatin1(key)).hasMatch());
  EXPECT_EQ(TklEncrypt::Key(), key);
}

TEST_F(TklEncryptTest, EachByteIsCombinedWithTheRepeatingKey) {
  // The key encodes to zero bytes, which are kept; the key repeats every 40 bytes.
  const QString key = QString::fromLatin1(TklEncrypt::DefaultKey());
  EXPECT_EQ(e.Encripta(key), QString(80, u'0'));
  EXPECT_EQ(e.Encripta(key + key + key.left(3)), QString(166, u'0'));
  EXPECT_EQ(e.DesEncripta(QString(80, u'0')), key);

  // A byte combined with the key's first byte: 'K' ^ 'A' = 0x0A.
  ASSERT_EQ(key.at(0), u'K');
  EXPECT_EQ(e.Encripta("A"), "0A");
}

TEST_F(TklEncryptTest, RoundTripsAndLengths) {
  EXPECT_EQ(e.Encripta(""), "");
  EXPECT_EQ(e.DesEncripta(""), "");

  // A 15-character padded password encodes to 30 hex characters, and the same input always gives
  // the same output.
  const QString pwd = QString("secreto").leftJustified(15, u' ');  // padded password column
  const QString enc = e.Encripta(pwd);
  EXPECT_EQ(enc.size(), 30);
  EXPECT_TRUE(IsUpperHex(enc)) << enc.toStdString();
  EXPECT_EQ(e.Encripta(pwd), enc);
  EXPECT_EQ(e.DesEncripta(enc), pwd);

  // One byte per Windows-1252 character, "€" included.
  const QString accents = QStringLiteral("Año ñandú 5€ ÇÜ");
  // Each character outside ASCII still takes one byte in Windows-1252, so the hex is exactly twice
  // the length.
  EXPECT_EQ(e.Encripta(accents).size(), 2 * accents.size());
  EXPECT_EQ(e.DesEncripta(e.Encripta(accents)), accents);
}

TEST_F(TklEncryptTest, LongTextIsCutTo255Bytes) {
  QString text;
  for (int i = 0; i < 300; ++i) text += QChar(u'a' + i % 26);
  const QString enc = e.Encripta(text);
  EXPECT_EQ(enc.size(), 510);
  // 300 characters are cut to 255 bytes, which gives 510 hex characters.
  EXPECT_EQ(e.DesEncripta(enc), text.left(255));
  // A longer encoded value is cut the same way on decoding.
  EXPECT_EQ(e.DesEncripta(enc + enc.left(20)), text.left(255));
}

TEST_F(TklEncryptTest, InvalidEncodedTextDecodesToEmpty) {
  const QString enc = e.Encripta("clave123");
  ASSERT_NE(enc.toLower(), enc);  // has letters

  QString g = enc;
  // Any character that is not an uppercase hex digit (G, lowercase, a blank, a non-ASCII letter)
  // makes the whole result empty.
  g[2] = u'G';
  EXPECT_EQ(e.DesEncripta(g), "");
  EXPECT_EQ(e.DesEncripta(enc.toLower()), "");
  EXPECT_EQ(e.DesEncripta(enc.left(4) + " " + enc.mid(5)), "");
  EXPECT_EQ(e.DesEncripta(QStringLiteral("0ñ")), "");
  // A trailing odd character is ignored, whatever it is.
  EXPECT_EQ(e.DesEncripta(enc + "7"), "clave123");
  EXPECT_EQ(e.DesEncripta(enc + "z"), "clave123");
}

TEST_F(TklEncryptTest, TestTellsWhetherTheTextSurvives) {
  const struct {
    QString text;
    bool expected;
  } cases[] = {
      {"", true},
      {QString(255, u'x'), true},
      {QString(256, u'x'), false},
      {QStringLiteral("Contraseña €‰"), true},
      {QString(254, u'x') + QStringLiteral("€"), true},
      {QStringLiteral("clave 中"), false},
      {QStringLiteral("clave 😀"), false},
      {QStringLiteral("Ω"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(e.Test(c.text), c.expected) << c.text.toStdString();
}

TEST_F(TklEncryptTest, KeyIsASetting) {
  const QString enc = e.Encripta("clave");
  // Text encoded under the old key no longer decodes once the key changes, but new text
  // round-trips under the new key.
  TklEncrypt::SetKey("otra clave distinta 123");
  EXPECT_EQ(TklEncrypt::Key(), "otra clave distinta 123");
  EXPECT_NE(e.Encripta("clave"), enc);
  EXPECT_NE(e.DesEncripta(enc), "clave");
  EXPECT_EQ(e.DesEncripta(e.Encripta("clave")), "clave");
  // The key repeats after its own length.
  EXPECT_EQ(e.Encripta("otra clave distinta 123otra"), QString(54, u'0'));

  TklEncrypt::SetKey({});
  EXPECT_EQ(TklEncrypt::Key(), TklEncrypt::DefaultKey());
  // Going back to the default key makes the earlier encoded value readable again.
  EXPECT_EQ(e.DesEncripta(enc), "clave");
}

}  // namespace

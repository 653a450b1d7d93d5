/*
 * Checks CompanySecret, which holds 32 secret bytes with a generation number and derives a session
 * key, a rendezvous key, short ids and daily meeting points from the bytes. The hex literals
 * belong to countingSecret(), the bytes 0 to 31, so changing that helper invalidates them. Fixed
 * outputs pin the derivations, and the remaining tests pin what may influence them: the UTC date
 * and an optional text do, the generation does not.
 */
#include "sync/company_secret.h"
#include "sync/errors.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace kuvra {
namespace {

// Expected values below were computed with an independent HKDF/HMAC implementation.
QByteArray countingSecret()
{
    QByteArray bytes;
    for (char i = 0; i < 32; ++i)
        bytes.append(i);
    return bytes;
}

// The default hour is noon, so a test that names only a date stays twelve hours from either day
// boundary.
QDateTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

TEST(CompanySecret, DerivesFixedValues)
{
    const CompanySecret secret(countingSecret(), 0);
    EXPECT_EQ(secret.sessionPsk().toHex(),
              "9fd1a9370c149aa8d8a56e8aafe74e1917590980a6f9035244ed30857f6510e3");
    EXPECT_EQ(secret.rendezvousKey().toHex(),
              "d69fd03ae51f2e1f7075f26f173b0e6daf460609b4e3f95727254075a72757ae");
    EXPECT_EQ(secret.pskId(QByteArray(32, '\0')).toHex(), "e26281dc410c43df");
    EXPECT_EQ(secret.meetingPoint(utc(2024, 3, 7)),
              "d72567a2c5a17cee39b322eab248d5ea1e5ab2b4079f727fd5cb4c21cbcb6f6b");
    // Same day as above with a second argument: the text is part of the derivation, so the point
    // differs.
    EXPECT_EQ(secret.meetingPoint(utc(2024, 3, 7), QString("b1")),
              "16fdf652146ae169ab4d9b08b6208419193d93203473961a727f37e35d029cec");
}

TEST(CompanySecret, GenerationTakesNoPartInDerivations)
{
    const CompanySecret first(countingSecret(), 0);
    const CompanySecret later(countingSecret(), 7);
    EXPECT_EQ(first.sessionPsk(), later.sessionPsk());
    EXPECT_EQ(first.pskId("n"), later.pskId("n"));
    EXPECT_EQ(first.meetingPoint(utc(2024, 3, 7)), later.meetingPoint(utc(2024, 3, 7)));
    // Equality does count the generation, the one input in which the two differ.
    EXPECT_NE(first, later);
}

TEST(CompanySecret, MeetingPointFollowsTheUtcDay)
{
    const CompanySecret secret(countingSecret(), 0);
    const QString lastOf2023 = "80a58cdaf4091ea5e830c3f4472d8130feab7d0d46142b8ec624fa5ec28253b2";
    const QString firstOf2024 = "89730cb2613d82b9b8757c1d29a677023074180b7fead4487387a930b201b097";
    EXPECT_EQ(secret.meetingPoint(utc(2023, 12, 31, 23, 59, 59)), lastOf2023);
    EXPECT_EQ(secret.meetingPoint(utc(2024, 1, 1, 0, 0, 0)), firstOf2024);
    // 23:59:59.999 still belongs to 31 December: the day is cut off at midnight, not rounded.
    EXPECT_EQ(secret.meetingPoint(utc(2024, 1, 1, 0, 0, 0).addMSecs(-1)), lastOf2023);

    // 06:30 on 1 January in UTC+7 is still 31 December in UTC.
    const QDateTime jakarta(QDate(2024, 1, 1), QTime(6, 30), QTimeZone(7 * 3600));
    EXPECT_EQ(secret.meetingPoint(jakarta), lastOf2023);
}

TEST(CompanySecret, YearsBelowOneThousandHaveFourDigits)
{
    // Year 999 is where padded and unpadded year text part ways (0999 against 999), so the literal
    // pins the form in use.
    const CompanySecret secret(countingSecret(), 0);
    EXPECT_EQ(secret.meetingPoint(utc(999, 12, 31)),
              "cf4d28a209508bb8b5ffda58719a3d90af57b86dd9b6f5c9d249e927b9d36552");
}

TEST(CompanySecret, RefusesWrongLengthAndNegativeGeneration)
{
    for (const int length : {0, 31, 33}) {
        try {
            CompanySecret(QByteArray(length, 'x'), 0);
            // Reached only when the constructor accepted the length. FAIL() returns from the test,
            // so later lengths are not tried.
            FAIL() << length;
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message(), "A company secret is 32 bytes");
        }
    }
    try {
        CompanySecret(countingSecret(), -1);
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.argument(), "generation");
        EXPECT_EQ(error.offendingValue(), "-1");
    }
}

TEST(CompanySecret, KeepsItsOwnCopyOfTheSecret)
{
    QByteArray bytes = countingSecret();
    const CompanySecret secret(bytes, 0);
    // QByteArray copies share a buffer until one is written to. fill() detaches bytes first, so a
    // copy held by value keeps the old content.
    bytes.fill('\0');
    EXPECT_EQ(secret.secret(), countingSecret());
}

} // namespace
} // namespace kuvra

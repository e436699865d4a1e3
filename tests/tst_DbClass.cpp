#include "DbClass.h"
#include "DiskFull.h"
#include "Placement.h"
#include "SafeFile.h"
#include "Schema.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <thread>

#include <sys/stat.h>

namespace {

using TestSupport::Raw;

QFileDevice::Permissions modeOf(const QString &file)
{
    // Only the owner/group/other bits; Qt adds the "user" ones as well.
    return QFile::permissions(file) &
           (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

void writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString ourSchema();

// A restore file made by hand: our schema (with one part replaced), two
// accounts with their records, then extra statements.
struct Hostile {
    QString from, to; // replaced in ourSchema()
    QString extra;
};

// Passwords "1" and "2", hashed once (hashing is deliberately slow).
const QString &hashOf(int n)
{
    static const QString one = TDbMan::HashPassword(QStringLiteral("1")),
                         two = TDbMan::HashPassword(QStringLiteral("2"));
    return n == 1 ? one : two;
}

void makeHostile(const QString &file, const Hostile &h)
{
    QString schema = ourSchema();
    if (!h.from.isEmpty())
        schema.replace(h.from, h.to);
    // Li and Wang, category Food, notes "n".
    const QString rows =
        QStringLiteral("insert into users (id,name,pwd) values (1,'TGk=','%1'),(2,'V2FuZw==','%2');"
                       "insert into cates (id,user,out,[in]) values (1,'TGk=','Rm9vZA==','');"
                       "insert into data (id,user,date,type,cate,amount,notes) values "
                       "(1,'TGk=','2011-04-12','支出','Rm9vZA==',3,'bg=='),"
                       "(2,'V2FuZw==','2011-04-13','收入','Rm9vZA==',5.5,'bg=='),"
                       "(3,'V2FuZw==','2011-04-14','支出','Rm9vZA==',0.01,'');")
            .arg(hashOf(1), hashOf(2));
    QCOMPARE(TestSupport::Raw(file).exec(schema + rows + h.extra), QString());
}

QString ourSchema()
{
    return QStringLiteral(
        "create table users (id integer primary key autoincrement, name text not null, "
        "pwd text not null);"
        "create table cates (id integer primary key autoincrement, user text not null, "
        "out text not null default '', [in] text not null default '');"
        "create table data (id integer primary key autoincrement, user text not null, "
        "date text not null, type text not null, cate text not null, amount real not null, "
        "notes text not null default '');");
}

} // namespace

Q_DECLARE_METATYPE(Hostile)

// Every test works on a fresh copy of the template data file, or, when ctest
// runs the program as tst_DbClass_pg, on an emptied PostgreSQL database. Tests
// about the SQLite file itself are skipped there; some have a twin for the
// server.
class TestDbClass : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // accounts and category lists
    void listUsersNewestFirst();
    void checkLogin_data();
    void checkLogin();
    void passwordIsNotRecoverable();
    void deleteAndAddAgainKeepsData();
    void rewriteUserIsAtomic();
    void cateLists();
    void setCateListIsAtomic();
    void unknownCateKind();

    // records
    void addRecordsAllOrNothing_data();
    void addRecordsAllOrNothing();
    void addRecordsKeepsTheLinesOrder();
    void emptyPeriod();
    void periodBoundsAreInclusive();
    void dayMonthAndRecordRows();
    void rankingShares();
    void rankingWithZeroTotal();
    void sumsAreExactToTheCent();
    void centsComeBackExactly_data();
    void centsComeBackExactly();
    void quotesAndChineseRoundTrip();
    void usersAreSeparate();
    void deleteRecord();
    void replaceRecord();
    void replaceRecordIsAtomic();
    void cateDetail();
    void missingFileIsAnError();
    void backupIsAConsistentCopy();

    // the engine a location chooses
    void storeAnswersByLocation_data();
    void storeAnswersByLocation();

    // result shapes
    void recordListDecodesOnDemand();
    void everyFigureAddsUpToTheTotals();

    // data safety
    void isDataFile_data();
    void isDataFile();
    void importOverHotJournal();
    void importRefusesForeignFile();
    void importUndoesADamagedFile();
    void autoBackupKeepsTenNewest();
    void copiesAreOwnerOnly();
    void backupRemovesStaleTemporaries();
    void failedBackupLeavesNothing();
    void backupOnAFullDisk();
    void damagedFileSaysWhatToDo();
    void busyFileRaisesBusy_data();
    void busyFileRaisesBusy();
    void readOnlyRefusesEveryWrite_data();
    void readOnlyRefusesEveryWrite();
    void fullDiskIsCannotWrite();
    void waitHookWhileLocked_data();
    void waitHookWhileLocked();

    // two running copies
    void namesAreUnique();
    void upgradeCollapsesDuplicateNames();
    void upgradeRebuildsThePeriodIndex();
    void upgradeRemovesAnEmptyJournal_data();
    void upgradeRemovesAnEmptyJournal();
    void mergeCate_data();
    void mergeCate();
    void mergeCateFromTwoCopies();
    void renameCate_data();
    void renameCate();
    void renameCateIsAtomic();
    void recordsAreBoundToTheirOwner();
    void idsAreNeverReused_data();
    void idsAreNeverReused();
    void importedIdsStayTaken();
    void importTakesRowsOnly_data();
    void importTakesRowsOnly();
    void importRefusesBadRows_data();
    void importRefusesBadRows();
    void importNamesTheFirstBadRows();
    void importCollapsesDuplicateNames();
    void importRefusesWhatIsNoFile_data();
    void importRefusesWhatIsNoFile();
    void importReportsProgressAndCancels();
    void serverSequencesFollowTheImport();
    void upgradeKeepsTheData();

    // PostgreSQL
    void foreignDatabaseIsRefused_data();
    void foreignDatabaseIsRefused();
    void sameRowsAsSqlite_data();
    void sameRowsAsSqlite();

    // schema versions
    void schemaFilesMatchTheDescription();
    void firstReleaseLedgerIsUpgraded();
    void newerLedgerIsRefusedUntouched();
    void oldBackupIsImportedAndUpgraded();
    void backupOfEveryLaterVersionImports_data();
    void backupOfEveryLaterVersionImports();
    void newerBackupIsRefused();
    void secondComputerWaitsForTheUpgrade();

private:
    void sql(const QString &statement) { QCOMPARE(Raw(m_file).exec(statement), QString()); }
    static void sql2(const QString &file, const QString &statement)
    {
        QCOMPARE(Raw(file).exec(statement), QString());
    }
    int count(const QString &table) { return m_data->count(table); }
    TPeriod query(const QString &user, const QString &start, const QString &end);
    // The record rows as text, in the list's order.
    static TRowList recs(const TPeriod &p);
    QString folder() const { return m_data->folder(); }
    void add(const QString &date, const QString &type, const QString &cate, const QString &amount,
             const QString &notes = QString(), const QString &user = QStringLiteral("Li"));

    bool onPg() const { return !m_pgUrl.isEmpty(); }
    // A ledger as the first release made it, from the kept copy of its
    // schema: on the server the test database itself, else a new file.
    QString makeFirstReleaseLedger();
    // The ledger's schema version as stored: the file header's user_version
    // (0 when another program's or unmarked), the server's version table (0
    // when there is none).
    int storedVersion(const QString &location);
    // What the browser shows for a user over a year, ids left out.
    static TRowList periodShape(TDbMan &db, const QString &user);
    // Another database of the test cluster.
    QString pgDatabase(const QString &name) const;

    QString m_pgUrl; // empty: the store runs on data files
    std::unique_ptr<TestSupport::DataFile> m_data;
    QString m_file; // the data file or the database URL
    std::unique_ptr<TDbMan> m_db;
};

// For the tests about the SQLite file itself.
#define DATA_FILE_ONLY()                                                                           \
    do {                                                                                           \
        if (onPg())                                                                                \
            QSKIP("a data-file matter");                                                           \
    } while (false)

void TestDbClass::initTestCase()
{
    QString error;
    m_pgUrl = TestSupport::PgTestUrl(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (onPg())
        qInfo("store on %s", qPrintable(m_pgUrl));
}

void TestDbClass::init()
{
    m_data = onPg() ? std::make_unique<TestSupport::DataFile>(m_pgUrl)
                    : std::make_unique<TestSupport::DataFile>();
    m_file = m_data->path();
    m_db = std::make_unique<TDbMan>(m_file);
    if (onPg()) {
        // The first connection makes the tables; from here on the database is
        // what a copy of the template file is.
        try {
            m_db->ListUsers();
        } catch (const TError &e) {
            QFAIL(qPrintable(e.text()));
        }
    }
}

QString TestDbClass::pgDatabase(const QString &name) const
{
    QUrl url(m_pgUrl);
    url.setPath(QStringLiteral("/") + name);
    return url.toString();
}

void TestDbClass::cleanup()
{
    Schema::ClearTestSteps();
    TDbMan::SetBusyTimeout(10000);
    TDbMan::SetWaitHook({});
    m_db.reset();
    m_data.reset();
}

TPeriod TestDbClass::query(const QString &user, const QString &start, const QString &end)
{
    return m_db->QueryPeriod(user, start, end);
}

TRowList TestDbClass::recs(const TPeriod &p)
{
    TRowList rows;
    for (int i = 0; i < p.RecRows.size(); ++i)
        rows << p.RecRows.Row(i);
    return rows;
}

void TestDbClass::add(const QString &date, const QString &type, const QString &cate,
                      const QString &amount, const QString &notes, const QString &user)
{
    m_db->AddRecord(user, date, type, cate, Cents(amount), notes);
}

// ---------------------------------------------------------------------------

void TestDbClass::listUsersNewestFirst()
{
    QCOMPARE(m_db->ListUsers(), QString());
    m_db->AddUser(QStringLiteral("Ann"), QStringLiteral("1"));
    m_db->AddUser(QStringLiteral("Bob"), QStringLiteral("2"));
    m_db->AddUser(QStringLiteral("郭靖"), QStringLiteral("3"));
    QCOMPARE(m_db->ListUsers(), QStringLiteral("郭靖\r\nBob\r\nAnn"));
    // A rewritten account row is the newest one.
    m_db->RewriteUser(QStringLiteral("Ann"), QStringLiteral("9"));
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Ann\r\n郭靖\r\nBob"));
    QCOMPARE(count(QStringLiteral("users")), 3);
}

void TestDbClass::checkLogin_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedPwd");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<bool>("ok");
    QTest::addRow("right password") << "Tom"
                                    << "1234"
                                    << "Tom"
                                    << "1234" << true;
    QTest::addRow("wrong password") << "Tom"
                                    << "1234"
                                    << "Tom"
                                    << "4321" << false;
    QTest::addRow("names compare exactly") << "Tom"
                                           << "1234"
                                           << "tom"
                                           << "1234" << false;
    QTest::addRow("empty matches only empty") << "Tom"
                                              << ""
                                              << "Tom"
                                              << "" << true;
    QTest::addRow("empty against stored") << "Tom"
                                          << "1234"
                                          << "Tom"
                                          << "" << false;
    QTest::addRow("quote in name") << "O'Neil"
                                   << "pw'd"
                                   << "O'Neil"
                                   << "pw'd" << true;
    QTest::addRow("chinese password") << QStringLiteral("郭靖") << QStringLiteral("密码")
                                      << QStringLiteral("郭靖") << QStringLiteral("密码") << true;
}

void TestDbClass::checkLogin()
{
    QFETCH(QString, storedName);
    QFETCH(QString, storedPwd);
    QFETCH(QString, name);
    QFETCH(QString, pwd);
    QFETCH(bool, ok);
    QVERIFY(m_db->AddUser(storedName, storedPwd));
    QVERIFY(m_db->UserExists(storedName));
    QCOMPARE(m_db->CheckLogin(name, pwd), ok);
}

void TestDbClass::passwordIsNotRecoverable()
{
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("s3cret"));
    const QString stored = Raw(m_file).value(QStringLiteral("select \"pwd\" from \"users\""));
    QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(!stored.contains(QStringLiteral("s3cret")));
    QVERIFY(!stored.contains(THi::Base64Encode(QStringLiteral("s3cret"))));
}

void TestDbClass::deleteAndAddAgainKeepsData()
{
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Food"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"),
        QStringLiteral("3.50"));
    QVERIFY(m_db->DeleteUser(QStringLiteral("Li")));
    QVERIFY(!m_db->UserExists(QStringLiteral("Li")));
    QVERIFY(m_db->DeleteUser(QStringLiteral("Li"))); // already gone: still true, no error
    QVERIFY(m_db->AddUser(QStringLiteral("Li"), QStringLiteral("2")));
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")),
             QStringLiteral("Food"));
    QCOMPARE(query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30"))
                 .RecRows.size(),
             1);
}

void TestDbClass::rewriteUserIsAtomic()
{
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("old"));
    // The new row cannot be written: the old one must survive the failed rewrite.
    QCOMPARE(TestSupport::RefuseInserts(*m_data, QStringLiteral("users"),
                                        QStringLiteral("disk says no")),
             QString());
    try {
        m_db->RewriteUser(QStringLiteral("Li"), QStringLiteral("new"));
        QFAIL("no error raised");
    } catch (const EDbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("disk says no")), qPrintable(e.text()));
    }
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("old")));
    QCOMPARE(count(QStringLiteral("users")), 1);

    QCOMPARE(TestSupport::AllowInserts(*m_data, QStringLiteral("users")), QString());
    m_db->RewriteUser(QStringLiteral("Li"), QStringLiteral("new"));
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("new")));
    QVERIFY(!m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("old")));
    QCOMPARE(count(QStringLiteral("users")), 1);
}

void TestDbClass::cateLists()
{
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")), QString());
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("in"), QStringLiteral("工资\r\nBonus"));
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")), QString());
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("in")),
             QStringLiteral("工资\r\nBonus"));

    const QString out = QStringLiteral("Food\r\nRent\r\n\r\nO'Brien's pub\r\n");
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), out);
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")),
             out); // line breaks kept exactly
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("in")),
             QStringLiteral("工资\r\nBonus"));
    m_db->SetCateList(QStringLiteral("Wang"), QStringLiteral("out"), QStringLiteral("Other"));
    QCOMPARE(count(QStringLiteral("cates")), 2); // one row per user
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")), out);
}

void TestDbClass::setCateListIsAtomic()
{
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Food"));
    QCOMPARE(TestSupport::RefuseInserts(*m_data, QStringLiteral("cates")), QString());
    QVERIFY_THROWS_EXCEPTION(EDbError,
                             m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"),
                                               QStringLiteral("Food\r\nRent")));
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")),
             QStringLiteral("Food"));
}

void TestDbClass::unknownCateKind()
{
    QVERIFY_THROWS_EXCEPTION(EDbError,
                             m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("OUT")));
    QVERIFY_THROWS_EXCEPTION(EDbError,
                             m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("[out]")));
}

void TestDbClass::addRecordsAllOrNothing_data()
{
    QTest::addColumn<TRowList>("rows");
    QTest::addColumn<bool>("engineFails"); // a trigger refuses the category "Bad"
    QTest::addColumn<int>("stored");
    const TRow a{QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"),
                 QStringLiteral("1.00"), QStringLiteral("")};
    const TRow b{QStringLiteral("2011-04-12"), TypeIncome(), QStringLiteral("Pay"),
                 QStringLiteral("2.00"), QStringLiteral("x")};
    QTest::addRow("three good rows") << TRowList{a, b, a} << false << 3;
    QTest::addRow("empty batch") << TRowList{} << false << 0;
    QTest::addRow("bad amount in the middle")
        << TRowList{a,
                    TRow{QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"),
                         QStringLiteral("-1e12"), QStringLiteral("")},
                    a}
        << false << 0;
    QTest::addRow("amount beyond the limit")
        << TRowList{a, TRow{QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Car"),
                            QStringLiteral("1e12"), QStringLiteral("")}}
        << false << 0;
    QTest::addRow("bad date last")
        << TRowList{a, b,
                    TRow{QStringLiteral("2011-02-30"), TypeExpense(), QStringLiteral("Food"),
                         QStringLiteral("1"), QStringLiteral("")}}
        << false << 0;
    QTest::addRow("unknown type") << TRowList{a, TRow{QStringLiteral("2011-04-12"),
                                                      QStringLiteral("x"), QStringLiteral("Food"),
                                                      QStringLiteral("1"), QStringLiteral("")}}
                                  << false << 0;
    QTest::addRow("engine refuses third row")
        << TRowList{a, b,
                    TRow{QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Bad"),
                         QStringLiteral("1"), QStringLiteral("")}}
        << true << 0;
}

void TestDbClass::addRecordsAllOrNothing()
{
    QFETCH(TRowList, rows);
    QFETCH(bool, engineFails);
    QFETCH(int, stored);
    if (engineFails) {
        QCOMPARE(TestSupport::RefuseInserts(*m_data, QStringLiteral("data"),
                                            QStringLiteral("refused"),
                                            TestSupport::RecordOfCategory(QStringLiteral("Bad"))),
                 QString());
    }
    const bool shouldFail = stored == 0 && !rows.isEmpty();
    try {
        m_db->AddRecords(QStringLiteral("Li"), Batch(rows));
        QVERIFY(!shouldFail);
    } catch (const EDbError &) {
        QVERIFY(shouldFail);
    }
    QCOMPARE(count(QStringLiteral("data")), stored);
}

void TestDbClass::addRecordsKeepsTheLinesOrder()
{
    // Ids follow the pending lines' order on either store, also when the
    // server takes the batch in one statement.
    TRowList lines;
    for (const QString &cate : {QStringLiteral("b"), QStringLiteral("a\"q\\"),
                                QStringLiteral("餐饮"), QStringLiteral("{c,}")})
        lines << TRow{QStringLiteral("2011-04-12"), TypeExpense(), cate, QStringLiteral("1.25"),
                      cate + QStringLiteral(" n")};
    m_db->AddRecords(QStringLiteral("Li"), Batch(lines));
    Raw r(m_file);
    QStringList cates;
    for (const QString &stored :
         r.column(QStringLiteral("select \"cate\" from \"data\" order by \"id\""), 0)
             .split(QStringLiteral(" | ")))
        cates << THi::Base64Decode(stored);
    QCOMPARE(cates, (QStringList{QStringLiteral("b"), QStringLiteral("a\"q\\"),
                                 QStringLiteral("餐饮"), QStringLiteral("{c,}")}));
    QCOMPARE(r.value(QStringLiteral("select sum(\"amount\") * 100 = 500 from \"data\"")).left(1),
             QString(onPg() ? QStringLiteral("t") : QStringLiteral("1")));
}

void TestDbClass::emptyPeriod()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-05-01"), QStringLiteral("2011-05-31"));
    QCOMPARE(p.OutCents, 0);
    QCOMPARE(p.InCents, 0);
    QVERIFY(p.DayRows.isEmpty() && p.MonthRows.isEmpty() && p.RecRows.isEmpty());
    QVERIFY(p.OutCateRows.isEmpty() && p.InCateRows.isEmpty());
}

void TestDbClass::periodBoundsAreInclusive()
{
    add(QStringLiteral("2011-03-31"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("1"));
    add(QStringLiteral("2011-04-01"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("2"));
    add(QStringLiteral("2011-04-30"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("4"));
    add(QStringLiteral("2011-05-01"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("8"));
    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30"));
    QCOMPARE(p.OutCents, 600);
    QCOMPARE(p.RecRows.size(), 2);
    QCOMPARE(p.RecRows.Date(0), QStringLiteral("2011-04-01"));
    QCOMPARE(p.RecRows.Text(1, RecDate), QStringLiteral("2011-04-30"));
}

void TestDbClass::dayMonthAndRecordRows()
{
    add(QStringLiteral("2011-10-05"), TypeExpense(), QStringLiteral("Rent"), QStringLiteral("100"));
    add(QStringLiteral("2011-01-15"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("12.5"),
        QStringLiteral("lunch"));
    add(QStringLiteral("2011-01-15"), TypeIncome(), QStringLiteral("Pay"), QStringLiteral("1000"));
    add(QStringLiteral("2011-01-15"), TypeExpense(), QStringLiteral("Food"),
        QStringLiteral("2.25"));
    add(QStringLiteral("2011-1-3"), TypeIncome(), QStringLiteral("Gift"),
        QStringLiteral("5")); // stored as 2011-01-03

    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"));
    QCOMPARE(p.InCents, 100500);
    QCOMPARE(p.OutCents, 11475);
    QCOMPARE(
        Texts(p.DayRows),
        (TRowList{
            {QStringLiteral("2011-01-03"), QStringLiteral("5.00"), QStringLiteral("0.00")},
            {QStringLiteral("2011-01-15"), QStringLiteral("1000.00"), QStringLiteral("14.75")},
            {QStringLiteral("2011-10-05"), QStringLiteral("0.00"), QStringLiteral("100.00")}}));
    QCOMPARE(p.DayRows[1].Text(DayOut), QStringLiteral("14.75"));
    QCOMPARE(
        Texts(p.MonthRows),
        (TRowList{{QStringLiteral("2011-01"), QStringLiteral("1005.00"), QStringLiteral("14.75")},
                  {QStringLiteral("2011-10"), QStringLiteral("0.00"), QStringLiteral("100.00")}}));
    QCOMPARE(p.MonthRows[1].Text(MonthMonth), QStringLiteral("2011-10"));

    // Within a day: expense (支出) before income (收入), then by ascending id.
    const TRowList r = recs(p);
    QCOMPARE(r.size(), 5);
    QStringList cates;
    for (const TRow &row : r)
        cates << row[RecCate];
    QCOMPARE(cates,
             (QStringList{QStringLiteral("Gift"), QStringLiteral("Food"), QStringLiteral("Food"),
                          QStringLiteral("Pay"), QStringLiteral("Rent")}));
    QVERIFY(r[1][RecId].toInt() < r[2][RecId].toInt());
    QVERIFY(r[2][RecId].toInt() > r[3][RecId].toInt()); // the income was added before it
    QCOMPARE(r[3], (TRow{r[3][RecId], QStringLiteral("2011-01-15"), QStringLiteral("Pay"),
                         QStringLiteral("1000.00"), QStringLiteral(""), QStringLiteral("")}));
    QCOMPARE(r[1], (TRow{r[1][RecId], QStringLiteral("2011-01-15"), QStringLiteral("Food"),
                         QStringLiteral(""), QStringLiteral("12.50"), QStringLiteral("lunch")}));
}

void TestDbClass::rankingShares()
{
    add(QStringLiteral("2011-04-01"), TypeExpense(), QStringLiteral("Small"), QStringLiteral("10"));
    add(QStringLiteral("2011-04-02"), TypeExpense(), QStringLiteral("Big"), QStringLiteral("20"));
    add(QStringLiteral("2011-04-03"), TypeExpense(), QStringLiteral("Big"), QStringLiteral("10"));
    add(QStringLiteral("2011-04-03"), TypeIncome(), QStringLiteral("Pay"), QStringLiteral("7"));
    add(QStringLiteral("2011-04-03"), TypeExpense(), QStringLiteral("big"),
        QStringLiteral("0")); // another name: another group
    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30"));
    QCOMPARE(Texts(p.OutCateRows),
             (TRowList{{TypeExpense(), QStringLiteral("Big"), QStringLiteral("2"),
                        QStringLiteral("30.00"), QStringLiteral("75.00%")},
                       {TypeExpense(), QStringLiteral("Small"), QStringLiteral("1"),
                        QStringLiteral("10.00"), QStringLiteral("25.00%")},
                       {TypeExpense(), QStringLiteral("big"), QStringLiteral("1"),
                        QStringLiteral("0.00"), QStringLiteral("0.00%")}}));
    QCOMPARE(Texts(p.InCateRows),
             (TRowList{{TypeIncome(), QStringLiteral("Pay"), QStringLiteral("1"),
                        QStringLiteral("7.00"), QStringLiteral("100.00%")}}));
    QCOMPARE(p.OutCateRows[0].Text(RankShare), QStringLiteral("75.00%"));
}

void TestDbClass::rankingWithZeroTotal()
{
    add(QStringLiteral("2011-04-01"), TypeExpense(), QStringLiteral("Refund"),
        QStringLiteral("-5"));
    add(QStringLiteral("2011-04-02"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("5"));
    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30"));
    QCOMPARE(p.OutCents, 0);
    QCOMPARE(p.OutCateRows.size(), 2);
    for (const TRankRow &r : p.OutCateRows)
        QCOMPARE(r.Text(RankShare), QStringLiteral("0.00%"));
}

void TestDbClass::sumsAreExactToTheCent()
{
    TRowList rows;
    for (int i = 0; i < 1000; ++i)
        rows << TRow{QStringLiteral("2011-04-01"), TypeExpense(), QStringLiteral("Coins"),
                     QStringLiteral("0.10"), QStringLiteral("")};
    rows << TRow{QStringLiteral("2011-04-01"), TypeExpense(), QStringLiteral("Coins"),
                 QStringLiteral("0.20"), QStringLiteral("")};
    m_db->AddRecords(QStringLiteral("Li"), Batch(rows));
    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-01"));
    QCOMPARE(p.DayRows.first().Text(DayOut), QStringLiteral("100.20"));
    QCOMPARE(p.OutCateRows.first().Text(RankSum), QStringLiteral("100.20"));
    QCOMPARE(THi::FormatCents(p.OutCents), QStringLiteral("100.20"));
}

void TestDbClass::centsComeBackExactly_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<bool>("stored");
    QTest::addRow("one cent") << qint64(1) << true;
    QTest::addRow("0.29, not exact in binary") << qint64(29) << true;
    QTest::addRow("0.57, not exact in binary") << qint64(57) << true;
    QTest::addRow("1.15") << qint64(115) << true;
    QTest::addRow("a refund") << qint64(-4321) << true;
    QTest::addRow("largest") << qint64(999999999999) << true;
    QTest::addRow("the limit") << qint64(1000000000000) << false;
    QTest::addRow("the limit below zero") << qint64(-1000000000000) << false;
}

void TestDbClass::centsComeBackExactly()
{
    // Whichever way a record goes in, the same cents come out, on either store.
    QFETCH(qint64, cents);
    QFETCH(bool, stored);
    const QString day = QStringLiteral("2011-04-12");
    const auto write = [&](const std::function<void()> &op) {
        try {
            op();
            QVERIFY(stored);
        } catch (const EDbError &) {
            QVERIFY(!stored);
        }
    };
    write([&] {
        m_db->AddRecord(QStringLiteral("Li"), day, TypeExpense(), QStringLiteral("One"), cents, {});
    });
    write([&] {
        m_db->AddRecords(QStringLiteral("Li"),
                         {TBatchRow{day, TypeExpense(), QStringLiteral("Batch"), cents, {}},
                          TBatchRow{day, TypeIncome(), QStringLiteral("Batch"), cents, {}}});
    });
    m_db->AddRecord(QStringLiteral("Li"), day, TypeExpense(), QStringLiteral("Old"), 100, {});
    QString old;
    const TPeriod before = query(QStringLiteral("Li"), day, day);
    for (int i = 0; i < before.RecRows.size(); ++i) {
        if (before.RecRows.Cate(i) == QStringLiteral("Old"))
            old = before.RecRows.Text(i, RecId);
    }
    write([&] {
        m_db->ReplaceRecord(old, QStringLiteral("Li"), day, TypeExpense(), QStringLiteral("Edited"),
                            cents, {});
    });
    const TPeriod p = query(QStringLiteral("Li"), day, day);
    QCOMPARE(p.RecRows.size(), stored ? 4 : 1);
    if (!stored)
        return;
    for (int i = 0; i < p.RecRows.size(); ++i)
        QCOMPARE(p.RecRows.Cents(i), cents);
    QCOMPARE(p.OutCents, 3 * cents);
    QCOMPARE(p.InCents, cents);
    const TDetailRows detail = m_db->QueryCateDetail(QStringLiteral("Li"), day, day, TypeExpense(),
                                                     QStringLiteral("Batch"));
    QCOMPARE(detail.size(), 1);
    QCOMPARE(detail.first().Cents, cents);
}

void TestDbClass::quotesAndChineseRoundTrip()
{
    const QString cate = QStringLiteral("O'Brien's \"pub\" 酒吧");
    const QString notes = QStringLiteral("it's 好 😀; drop table [data];--");
    add(QStringLiteral("2011-04-12"), TypeExpense(), cate, QStringLiteral("3"), notes,
        QStringLiteral("D'Arcy"));
    const TPeriod p =
        query(QStringLiteral("D'Arcy"), QStringLiteral("2011-04-12"), QStringLiteral("2011-04-12"));
    QCOMPARE(p.RecRows.size(), 1);
    QCOMPARE(p.RecRows.Cate(0), cate);
    QCOMPARE(p.RecRows.Notes(0), notes);
    QCOMPARE(p.OutCateRows[0].Text(RankCate), cate);
    const TRowList detail =
        Texts(m_db->QueryCateDetail(QStringLiteral("D'Arcy"), QStringLiteral("2011-04-12"),
                                    QStringLiteral("2011-04-12"), TypeExpense(), cate));
    QCOMPARE(detail,
             (TRowList{{QStringLiteral("2011-04-12"), cate, QStringLiteral("3.00"), notes}}));
    QCOMPARE(count(QStringLiteral("data")), 1);
}

void TestDbClass::usersAreSeparate()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"),
        QStringLiteral(""), QStringLiteral("Li"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("4"),
        QStringLiteral(""), QStringLiteral("li"));
    QCOMPARE(query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"))
                 .OutCents,
             300);
    QCOMPARE(query(QStringLiteral("li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"))
                 .OutCents,
             400);
    QCOMPARE(
        query(QStringLiteral("Wang"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"))
            .RecRows.size(),
        0);
}

void TestDbClass::deleteRecord()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Rent"), QStringLiteral("4"));
    const QString id =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-12"), QStringLiteral("2011-04-12"))
            .RecRows.Text(0, RecId);
    m_db->DeleteRecord(QStringLiteral("Li"), QStringLiteral(" ") + id + QStringLiteral(" "));
    m_db->DeleteRecord(QStringLiteral("Li"), id); // gone already: no error, nothing else changes
    m_db->DeleteRecord(QStringLiteral("Li"), QStringLiteral("999999"));
    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-12"), QStringLiteral("2011-04-12"));
    QCOMPARE(p.RecRows.size(), 1);
    QCOMPARE(p.RecRows.Cate(0), QStringLiteral("Rent"));
    QVERIFY_THROWS_EXCEPTION(EDbError,
                             m_db->DeleteRecord(QStringLiteral("Li"), QStringLiteral("1 or 1=1")));
    QCOMPARE(count(QStringLiteral("data")), 1);
}

void TestDbClass::replaceRecord()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    const QString id =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-12"), QStringLiteral("2011-04-12"))
            .RecRows.Text(0, RecId);
    m_db->ReplaceRecord(id, QStringLiteral("Li"), QStringLiteral("2011-04-13"), TypeExpense(),
                        QStringLiteral("Meal"), Cents(QStringLiteral("3.5")),
                        QStringLiteral("fixed"));
    const TRowList r = recs(
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30")));
    QCOMPARE(r.size(), 1);
    QVERIFY(r[0][RecId].toInt() > id.toInt()); // an edit gets a new id, never an old one
    QCOMPARE(r[0].mid(RecDate),
             (QStringList{QStringLiteral("2011-04-13"), QStringLiteral("Meal"), QStringLiteral(""),
                          QStringLiteral("3.50"), QStringLiteral("fixed")}));
}

void TestDbClass::replaceRecordIsAtomic()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    const QString id =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-12"), QStringLiteral("2011-04-12"))
            .RecRows.Text(0, RecId);
    QVERIFY_THROWS_EXCEPTION(
        EDbError, m_db->ReplaceRecord(id, QStringLiteral("Li"), QStringLiteral("2011-04-31"),
                                      TypeExpense(), QStringLiteral("Food"),
                                      Cents(QStringLiteral("3")), QStringLiteral("")));
    QCOMPARE(TestSupport::RefuseInserts(*m_data, QStringLiteral("data")), QString());
    QVERIFY_THROWS_EXCEPTION(
        EDbError, m_db->ReplaceRecord(id, QStringLiteral("Li"), QStringLiteral("2011-04-13"),
                                      TypeExpense(), QStringLiteral("Food"),
                                      Cents(QStringLiteral("4")), QStringLiteral("")));
    const TRowList r = recs(
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30")));
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0][RecId], id);
    QCOMPARE(r[0][RecOut], QStringLiteral("3.00"));
}

void TestDbClass::cateDetail()
{
    add(QStringLiteral("2011-04-20"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("1"),
        QStringLiteral("late"));
    add(QStringLiteral("2011-04-02"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("2"),
        QStringLiteral("early"));
    add(QStringLiteral("2011-04-20"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    add(QStringLiteral("2011-04-20"), TypeIncome(), QStringLiteral("Food"),
        QStringLiteral("4")); // other type
    add(QStringLiteral("2011-04-20"), TypeExpense(), QStringLiteral("food"),
        QStringLiteral("5")); // other category
    add(QStringLiteral("2011-05-01"), TypeExpense(), QStringLiteral("Food"),
        QStringLiteral("6")); // outside
    const TRowList rows = Texts(
        m_db->QueryCateDetail(QStringLiteral("Li"), QStringLiteral("2011-04-01"),
                              QStringLiteral("2011-04-30"), TypeExpense(), QStringLiteral("Food")));
    QCOMPARE(rows, (TRowList{{QStringLiteral("2011-04-02"), QStringLiteral("Food"),
                              QStringLiteral("2.00"), QStringLiteral("early")},
                             {QStringLiteral("2011-04-20"), QStringLiteral("Food"),
                              QStringLiteral("1.00"), QStringLiteral("late")},
                             {QStringLiteral("2011-04-20"), QStringLiteral("Food"),
                              QStringLiteral("3.00"), QStringLiteral("")}}));
}

void TestDbClass::missingFileIsAnError()
{
    if (onPg()) {
        // Nor does the store create a database that is not there.
        TDbMan db(pgDatabase(QStringLiteral("tallimo_missing")));
        QVERIFY_THROWS_EXCEPTION(EDbError, db.ListUsers());
        QCOMPARE(
            Raw(m_file).value(QStringLiteral("select count(*) from pg_database where datname like "
                                             "'tallimo_missing%'")),
            QStringLiteral("0"));
        return;
    }
    const QString missing = QDir(m_data->folder()).filePath(QStringLiteral("nothing.tlmdb"));
    TDbMan db(missing);
    QVERIFY_THROWS_EXCEPTION(EDbError, db.ListUsers());
    QVERIFY(!QFileInfo::exists(missing)); // the engine must not create an empty file
}

void TestDbClass::backupIsAConsistentCopy()
{
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    const QString target = QDir(m_data->folder()).filePath(QStringLiteral("backup.tlmdb"));
    QFile stale(target);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("older file in the way");
    stale.close();
    m_db->BackupTo(target); // replaces without asking: the dialog asked already
    QVERIFY(TDbMan::IsDataFile(target));
    TDbMan copy(target);
    QCOMPARE(copy.ListUsers(), QStringLiteral("Li"));
    QVERIFY(copy.CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
    QCOMPARE(QDir(m_data->folder()).filePath(QStringLiteral("backup.tlmdb")), target);
    // Beside the data file, or alone when the data are on a server.
    QCOMPARE(QDir(m_data->folder()).entryList(QDir::Files).size(), onPg() ? 1 : 2);
    QVERIFY_THROWS_EXCEPTION(
        EDbError,
        m_db->BackupTo(QDir(m_data->folder()).filePath(QStringLiteral("no/dir/x.tlmdb"))));
}

// ---------------------------------------------------------------------------
// Result shapes

void TestDbClass::storeAnswersByLocation_data()
{
    // "<folder>" is the test's folder; nothing listens on port 1.
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("copies"); // "<data>": the data folder on this computer
    QTest::addColumn<QStringList>("restart");
    const QString backup = QStringLiteral("/home/li/下载/旧 账本.tlmdb");
    QTest::addRow("data file") << QStringLiteral("<folder>/ledger.tlmdb") << true << false
                               << QStringLiteral("<folder>/backups") << QStringList{backup};
    QTest::addRow("data file not there")
        << QStringLiteral("<folder>/gone.tlmdb") << true << true
        << QStringLiteral("<folder>/backups") << QStringList{backup};
    QTest::addRow("a folder by a ledger's name")
        << QStringLiteral("<folder>/folder.tlmdb") << true << true
        << QStringLiteral("<folder>/backups") << QStringList{backup};
    QTest::addRow("a file whose name begins like a URL")
        << QStringLiteral("<folder>/postgresql:ledger.tlmdb") << true << true
        << QStringLiteral("<folder>/backups") << QStringList{backup};
    const QString url =
        QStringLiteral("postgresql://ledger:secret@127.0.0.1:1/家里 账本?connect_timeout=2");
    QTest::addRow("server") << url << false << false << QStringLiteral("<data>/backups")
                            << QStringList{QStringLiteral("--database"), url, backup};
    const QString shortUrl = QStringLiteral("postgres://127.0.0.1:1/t?connect_timeout=2");
    QTest::addRow("postgres:// server")
        << shortUrl << false << false << QStringLiteral("<data>/backups")
        << QStringList{QStringLiteral("--database"), shortUrl, backup};
}

void TestDbClass::storeAnswersByLocation()
{
    QFETCH(QString, location);
    QFETCH(bool, local);
    QFETCH(bool, missing);
    QFETCH(QString, copies);
    QFETCH(QStringList, restart);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const auto restoreHome = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldHome); });
    location.replace(QLatin1String("<folder>"), folder());
    copies.replace(QLatin1String("<folder>"), folder())
        .replace(QLatin1String("<data>"), home.path() + QStringLiteral("/Tallimo"));
    writeBytes(folder() + QStringLiteral("/ledger.tlmdb"), QByteArray());
    QVERIFY(QDir(folder()).mkpath(QStringLiteral("folder.tlmdb")));

    // Every answer comes without opening the ledger: the server is never reached.
    TDbMan db(location);
    QCOMPARE(db.Location(), location);
    QCOMPARE(db.IsLocalFile(), local);
    QCOMPARE(db.IsMissing(), missing);
    QCOMPARE(db.AutoBackupFolder(), copies);
    QCOMPARE(TDbMan::BackupFolder(location), copies);
    QCOMPARE(db.RestartArguments({restart.last()}), restart);
    QCOMPARE(db.RestartArguments(), restart.mid(0, restart.size() - 1));
    QVERIFY(!TDbMan::ShownName(location).contains(QLatin1String("secret")));
    if (!local)
        QVERIFY_THROWS_EXCEPTION(EDbError, db.ListUsers());
}

void TestDbClass::recordListDecodesOnDemand()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("餐饮"), QStringLiteral("3"),
        QStringLiteral("和朋友吃饭 2 人"));
    add(QStringLiteral("2011-04-12"), TypeIncome(), QStringLiteral("Pay"),
        QStringLiteral("1000.5"));
    add(QStringLiteral("2011-04-13"), TypeExpense(), QStringLiteral("餐饮"), QStringLiteral("4"));
    TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30"));
    TRecordList &r = p.RecRows;
    QCOMPARE(r.size(), 3);
    QCOMPARE(r.Kind(0), TRecordList::Expense);
    QCOMPARE(r.Kind(1), TRecordList::Income);
    QCOMPARE(r.Cents(1), qint64(100050));
    QCOMPARE(r.Text(1, RecIn), QStringLiteral("1000.50"));
    QCOMPARE(r.Text(1, RecOut), QString());
    QCOMPARE(r.Notes(0), QStringLiteral("和朋友吃饭 2 人"));
    QCOMPARE(r.Notes(2), QString());
    QCOMPARE(r.at(0).Cate, r.at(2).Cate); // one shared name
    r.RemoveAt(0);
    QCOMPARE(r.size(), 2);
    QCOMPARE(r.Row(0), (TRow{r.Text(0, RecId), QStringLiteral("2011-04-12"), QStringLiteral("Pay"),
                             QStringLiteral("1000.50"), QStringLiteral(""), QStringLiteral("")}));
    QCOMPARE(r.Row(1), (TRow{r.Text(1, RecId), QStringLiteral("2011-04-13"), QStringLiteral("餐饮"),
                             QStringLiteral(""), QStringLiteral("4.00"), QStringLiteral("")}));
}

void TestDbClass::everyFigureAddsUpToTheTotals()
{
    // Totals, days, months, rankings and records are one set of cents: each
    // adds up to the same sums, also with amounts that doubles add wrongly.
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"),
        QStringLiteral("x"));
    add(QStringLiteral("2011-04-12"), TypeIncome(), QStringLiteral("Pay"), QStringLiteral("7"));
    for (const char *amount : {"0.1", "0.2", "0.7", "1.005", "2.675"})
        add(QStringLiteral("2011-05-31"), TypeExpense(), QStringLiteral("Coins"),
            QString::fromLatin1(amount));
    add(QStringLiteral("2011-06-01"), TypeIncome(), QStringLiteral("Pay"), QStringLiteral("0.3"));
    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-06-30"));
    QCOMPARE(p.OutCents, qint64(300 + 10 + 20 + 70 + 100 + 267));
    QCOMPARE(p.InCents, qint64(730));
    const auto sums = [](const TSumRows &rows) {
        qint64 in = 0, out = 0;
        for (const TSumRow &r : rows) {
            in += r.InCents;
            out += r.OutCents;
        }
        return std::make_pair(in, out);
    };
    QCOMPARE(sums(p.DayRows), std::make_pair(p.InCents, p.OutCents));
    QCOMPARE(sums(p.MonthRows), std::make_pair(p.InCents, p.OutCents));
    const auto ranked = [](const TRankRows &rows, qint64 total) {
        qint64 sum = 0;
        for (const TRankRow &r : rows) {
            sum += r.Cents;
            if (r.TypeCents != total)
                return qint64(-1);
        }
        return sum;
    };
    QCOMPARE(ranked(p.OutCateRows, p.OutCents), p.OutCents);
    QCOMPARE(ranked(p.InCateRows, p.InCents), p.InCents);
    qint64 in = 0, out = 0;
    for (int i = 0; i < p.RecRows.size(); ++i)
        (p.RecRows.Kind(i) == TRecordList::Income ? in : out) += p.RecRows.Cents(i);
    QCOMPARE(std::make_pair(in, out), std::make_pair(p.InCents, p.OutCents));
}

// ---------------------------------------------------------------------------
// Data safety

void TestDbClass::isDataFile_data()
{
    DATA_FILE_ONLY();
    // How the file is made: "sql:<statements>" on a new file, "bytes:<content>",
    // "template", "template-truncated", "folder", "missing".
    QTest::addColumn<QString>("make");
    QTest::addColumn<bool>("ours");
    QTest::addRow("template") << "template" << true;
    QTest::addRow("our schema") << QStringLiteral("sql:") + ourSchema() << true;
    QTest::addRow("extra nullable column")
        << QStringLiteral("sql:") + ourSchema() +
               QStringLiteral("alter table data add column memo text;")
        << true;
    QTest::addRow("extra NOT NULL column with default")
        << QStringLiteral("sql:") + ourSchema() +
               QStringLiteral("alter table data add column memo text not null default 'x';")
        << true;
    QTest::addRow("extra NOT NULL column without default")
        << QStringLiteral("sql:") + QString(ourSchema())
                                        .replace(QStringLiteral("notes text not null default ''"),
                                                 QStringLiteral("notes text not null default '', "
                                                                "memo text not null"))
        << false;
    QTest::addRow("missing column")
        << QStringLiteral("sql:") +
               QString(ourSchema())
                   .replace(QStringLiteral(", notes text not null default ''"), QString())
        << false;
    QTest::addRow("missing table")
        << QStringLiteral("sql:") + QString(ourSchema()).section(QLatin1Char(';'), 0, 1) +
               QStringLiteral(";")
        << false;
    QTest::addRow("data is a view")
        << QStringLiteral("sql:") + QString(ourSchema()).section(QLatin1Char(';'), 0, 1) +
               QStringLiteral(";create table d2 (id integer primary key, user, date, type, cate, "
                              "amount, notes);"
                              "create view data as select * from d2;")
        << false;
    QTest::addRow("id not the row key")
        << QStringLiteral("sql:") +
               QString(ourSchema())
                   .replace(
                       QStringLiteral("create table data (id integer primary key autoincrement,"),
                       QStringLiteral("create table data (id text,"))
        << false;
    QTest::addRow("another program's database") << "sql:create table t (a, b);" << false;
    QTest::addRow("empty file") << "bytes:" << false;
    QTest::addRow("text") << "bytes:Li,2011-04-12,Food,3.00\n" << false;
    QTest::addRow("zeros") << "zeros" << false;
    QTest::addRow("truncated") << "template-truncated" << false;
    QTest::addRow("folder") << "folder" << false;
    QTest::addRow("missing") << "missing" << false;
}

void TestDbClass::isDataFile()
{
    QFETCH(QString, make);
    QFETCH(bool, ours);
    const QString file = QDir(folder()).filePath(QStringLiteral("candidate.tlmdb"));
    if (make == QStringLiteral("template")) {
        QVERIFY(QFile::copy(m_file, file));
    } else if (make.startsWith(QStringLiteral("sql:"))) {
        QCOMPARE(Raw(file).exec(make.mid(4)), QString());
    } else if (make.startsWith(QStringLiteral("bytes:"))) {
        writeBytes(file, make.mid(6).toUtf8());
    } else if (make == QStringLiteral("zeros")) {
        writeBytes(file, QByteArray(8192, '\0'));
    } else if (make == QStringLiteral("template-truncated")) {
        m_db->AddRecords(QStringLiteral("Li"),
                         Batch(TRowList(300, TRow{QStringLiteral("2011-04-12"), TypeExpense(),
                                                  QStringLiteral("Food"), QStringLiteral("1"),
                                                  QStringLiteral("n")})));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        writeBytes(file, f.read(f.size() / 2));
    } else if (make == QStringLiteral("folder")) {
        QVERIFY(QDir(folder()).mkdir(QStringLiteral("candidate.tlmdb")));
    }
    const QStringList before = QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(TDbMan::IsDataFile(file), ours);
    // Looked at read-only: nothing created beside it, not even for a missing name.
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    if (!ours && make != QStringLiteral("folder") && make != QStringLiteral("missing")) {
        QVERIFY_THROWS_EXCEPTION(EDbError, m_db->ImportFrom(file));
        QVERIFY(!QDir(TDbMan::BackupFolder(m_file)).exists()); // refused before any copy
    }
}

void TestDbClass::importOverHotJournal()
{
    DATA_FILE_ONLY();
    // The live file: one user whose big save was cut off by a crash.
    m_db->AddUser(QStringLiteral("Old"), QStringLiteral("1"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"),
        QStringLiteral(""), QStringLiteral("Old"));
    const QString crashed = QDir(folder()).filePath(QStringLiteral("crashed.tlmdb"));
    {
        Raw w(m_file);
        QCOMPARE(w.exec(QStringLiteral("pragma cache_size=2; begin;")), QString());
        for (int i = 0; i < 40; ++i) {
            QCOMPARE(
                w.exec(QStringLiteral("insert into [data] ([user],[date],[type],[cate],[amount],"
                                      "[notes]) values ('x','2011-04-12','支出','y',1,'%1')")
                           .arg(QString(500, QChar('a' + i % 26)))),
                QString());
        }
        // Copying both files now is what a SIGKILL leaves: pages written into the
        // file and their old contents in a hot journal beside it.
        QVERIFY(QFileInfo(m_file + QStringLiteral("-journal")).size() > 0);
        QVERIFY(QFile::copy(m_file, crashed));
        QVERIFY(
            QFile::copy(m_file + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
        QCOMPARE(w.exec(QStringLiteral("rollback")), QString());
    }

    // The backup to restore holds other data.
    TestSupport::DataFile backupData;
    TDbMan backup(backupData.path());
    backup.AddUser(QStringLiteral("Restored"), QStringLiteral("2"));
    TRowList rows;
    for (int i = 0; i < 50; ++i)
        rows << TRow{QStringLiteral("2012-01-02"), TypeIncome(), QStringLiteral("Pay"),
                     QString::number(i + 1), QStringLiteral("第 %1 笔").arg(i)};
    backup.AddRecords(QStringLiteral("Restored"), Batch(rows));

    TDbMan live(crashed);
    live.ImportFrom(backupData.path());
    QCOMPARE(Raw(crashed).value(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    QVERIFY(!QFileInfo::exists(crashed + QStringLiteral("-journal")));
    QCOMPARE(live.ListUsers(), QStringLiteral("Restored"));
    QVERIFY(live.CheckLogin(QStringLiteral("Restored"), QStringLiteral("2")));
    QCOMPARE(recs(live.QueryPeriod(QStringLiteral("Restored"), QStringLiteral("2000-01-01"),
                                   QStringLiteral("2099-12-31"))),
             recs(backup.QueryPeriod(QStringLiteral("Restored"), QStringLiteral("2000-01-01"),
                                     QStringLiteral("2099-12-31"))));
    // Later saves land in a sound file.
    live.AddRecord(QStringLiteral("Restored"), QStringLiteral("2012-01-03"), TypeExpense(),
                   QStringLiteral("Food"), Cents(QStringLiteral("1")), QStringLiteral(""));
    QCOMPARE(Raw(crashed).value(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    QCOMPARE(live.QueryPeriod(QStringLiteral("Restored"), QStringLiteral("2000-01-01"),
                              QStringLiteral("2099-12-31"))
                 .RecRows.size(),
             51);
}

void TestDbClass::importRefusesForeignFile()
{
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    const QString text = QDir(folder()).filePath(QStringLiteral("notes.tlmdb"));
    writeBytes(text, "not a ledger");
    try {
        m_db->ImportFrom(text);
        QFAIL("no error raised");
    } catch (const EDbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("不是本程序的数据文件")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(text)), qPrintable(e.text()));
    }
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Li"));
}

void TestDbClass::importUndoesADamagedFile()
{
    DATA_FILE_ONLY();
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    // Passes the column check, but its index no longer matches its rows.
    const QString bad = QDir(folder()).filePath(QStringLiteral("bad.tlmdb"));
    {
        Raw w(bad);
        QCOMPARE(w.exec(ourSchema() +
                        QStringLiteral("create index [n] on [data] ([notes]);"
                                       "insert into [data] ([user],[date],[type],[cate],[amount],"
                                       "[notes]) values ('eA==','2011-01-01','支出','eQ==',1,"
                                       "'YQ=='),('eA==','2011-01-02','支出','eQ==',1,'Yg==');"
                                       "pragma writable_schema=on;"
                                       "update sqlite_master set sql='CREATE INDEX [n] ON [data] "
                                       "([cate] desc)' where name='n';")),
                 QString());
    }
    QVERIFY(TDbMan::IsDataFile(bad));
    QVERIFY(Raw(bad).value(QStringLiteral("pragma integrity_check")) != QStringLiteral("ok"));
    try {
        m_db->ImportFrom(bad);
        QFAIL("no error raised");
    } catch (const EDbError &e) {
        // Refused before anything changed; the engine's report is kept out of
        // the message itself, which must fit the screen, in the details.
        QVERIFY2(e.text().contains(QStringLiteral("已经损坏")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("当前的数据没有改变")), qPrintable(e.text()));
        QVERIFY2(!e.text().contains(QStringLiteral("wrong # of entries")) &&
                     !e.text().contains(QStringLiteral("out of order")),
                 qPrintable(e.text()));
        QVERIFY2(e.details().contains(QStringLiteral("index n")), qPrintable(e.details()));
    }
    QCOMPARE(Raw(m_file).value(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Li"));
    QCOMPARE(query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"))
                 .RecRows.size(),
             1);
    // Nothing was replaced, so nothing needed a safety copy; no temporary is left.
    QVERIFY(!QDir(TDbMan::BackupFolder(m_file)).exists());
    QCOMPARE(QDir(folder()).entryList(QDir::Files),
             (QStringList{QStringLiteral("bad.tlmdb"), QStringLiteral("db.tlmdb")}));
}

void TestDbClass::autoBackupKeepsTenNewest()
{
    DATA_FILE_ONLY();
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    const QDir dir(TDbMan::BackupFolder(m_file));
    QVERIFY(QDir().mkpath(dir.path()));
    // Older automatic copies (names sort by time), one with a suffix, and a
    // file of the user's own that is no automatic copy.
    QStringList old;
    for (int i = 0; i < 11; ++i)
        old << QStringLiteral("db-20200101-0000%1.tlmdb").arg(i, 2, 10, QLatin1Char('0'));
    old << QStringLiteral("db-20200101-000010-2.tlmdb");
    for (const QString &name : old)
        writeBytes(dir.filePath(name), "old");
    writeBytes(dir.filePath(QStringLiteral("mine.tlmdb")), "keep");

    const QString made = m_db->AutoBackup();
    QCOMPARE(QFileInfo(made).absolutePath(), dir.absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^db-\\d{8}-\\d{6}(-\\d+)?\\.tlmdb$"))
                 .match(QFileInfo(made).fileName())
                 .hasMatch(),
             qPrintable(made));
    TDbMan copy(made);
    QCOMPARE(copy.ListUsers(), QStringLiteral("Li"));

    const QStringList left = dir.entryList({QStringLiteral("db-*.tlmdb")}, QDir::Files, QDir::Name);
    QCOMPARE(left.size(), 10);
    QVERIFY(left.contains(QFileInfo(made).fileName()));
    QVERIFY(left.contains(
        QStringLiteral("db-20200101-000010-2.tlmdb"))); // newer than ...10 without suffix
    QVERIFY(!left.contains(QStringLiteral("db-20200101-000002.tlmdb")));
    QVERIFY(dir.exists(QStringLiteral("mine.tlmdb")));

    // Two copies within one second get two names.
    const QString again = m_db->AutoBackup();
    QVERIFY(again != made || QFileInfo::exists(again));
}

void TestDbClass::copiesAreOwnerOnly()
{
    DATA_FILE_ONLY();
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString target = QDir(folder()).filePath(QStringLiteral("b.tlmdb"));
    writeBytes(target, "older file readable by all");
    QFile::setPermissions(target, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    m_db->BackupTo(target);
    QCOMPARE(modeOf(target), owner);
    QCOMPARE(modeOf(m_db->AutoBackup()), owner);

    QFile::setPermissions(m_file, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    m_db->ImportFrom(target);
    QCOMPARE(modeOf(m_file), owner);
}

void TestDbClass::backupRemovesStaleTemporaries()
{
    DATA_FILE_ONLY();
    const QDir dir(folder());
    // One left by a killed process (no such pid), one of a backup running now.
    const QString dead = dir.filePath(QStringLiteral("x.tlmdb.partial-999999999-AbC123"));
    const QString running = dir.filePath(
        QStringLiteral("y.tlmdb.partial-%1-XyZ789").arg(QCoreApplication::applicationPid()));
    for (const QString &f : {dead, dead + QStringLiteral("-journal"), running})
        writeBytes(f, "partial");
    QVERIFY(TSafeFile::IsTempName(QFileInfo(dead).fileName()));
    QVERIFY(!TSafeFile::IsTempName(QStringLiteral("x.tlmdb")));

    m_db->BackupTo(dir.filePath(QStringLiteral("new.tlmdb")));
    QVERIFY(!QFileInfo::exists(dead));
    QVERIFY(!QFileInfo::exists(dead + QStringLiteral("-journal")));
    QVERIFY(QFileInfo::exists(running));
    QVERIFY(TDbMan::IsDataFile(dir.filePath(QStringLiteral("new.tlmdb"))));
}

void TestDbClass::failedBackupLeavesNothing()
{
    DATA_FILE_ONLY();
    const QString target = QDir(folder()).filePath(QStringLiteral("out/b.tlmdb"));
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("out")));
    // The source cannot be copied: the temporary must go again.
    writeBytes(m_file, QByteArray(8192, 'x'));
    QVERIFY_THROWS_EXCEPTION(EDbError, m_db->BackupTo(target));
    QCOMPARE(QDir(folder())
                 .entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden, QDir::Name)
                 .size(),
             1);
    QCOMPARE(QDir(folder() + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden).size(),
             0);
}

void TestDbClass::backupOnAFullDisk()
{
    // The copy's own disk fills while rows are written into it (on a server:
    // while a fetched batch is written). Nothing is left behind, nothing held
    // (the sanitizer build counts a result that was never freed), and the
    // ledger goes on as before.
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    // More than the engine's page cache, so that rows reach the disk before the end.
    m_db->AddRecords(QStringLiteral("Li"),
                     Batch(TRowList(400, TRow{QStringLiteral("2011-04-12"), TypeExpense(),
                                              QStringLiteral("Food"), QStringLiteral("1"),
                                              QString(8000, QLatin1Char('n'))})));
    const QString target = QDir(folder()).filePath(QStringLiteral("out/b.tlmdb"));
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("out")));
    {
        TestSupport::DiskFull full;
        QVERIFY_THROWS_EXCEPTION(EDbCannotWrite, m_db->BackupTo(target));
    }
    QCOMPARE(QDir(folder() + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden).size(),
             0);
    add(QStringLiteral("2011-04-13"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("2"));
    QCOMPARE(count(QStringLiteral("data")), 401);
    m_db->BackupTo(target);
    QCOMPARE(TDbMan(target).Counts().Records, 401);
}

void TestDbClass::damagedFileSaysWhatToDo()
{
    DATA_FILE_ONLY();
    writeBytes(m_file, QByteArray("This is not a database at all. ").repeated(200));
    try {
        m_db->ListUsers();
        QFAIL("no error raised");
    } catch (const EDbBusy &) {
        QFAIL("a damaged file is not busy");
    } catch (const EDbError &e) {
        const QStringList lines = e.text().split(QLatin1Char('\n'));
        QVERIFY2(e.text().contains(QStringLiteral("已损坏")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(m_file)), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("backups")), qPrintable(e.text()));
        QCOMPARE(lines.last(), QStringLiteral("file is not a database"));
    }
}

void TestDbClass::busyFileRaisesBusy_data()
{
    // How another copy holds its lock, in SQLite and in PostgreSQL terms.
    QTest::addColumn<QString>("sqliteLock");
    QTest::addColumn<QString>("pgLockMode");
    QTest::addColumn<bool>("readsGoOn");
    QTest::addRow("write lock") << "begin immediate"
                                << "exclusive" << true;
    QTest::addRow("lock against readers too") << "begin exclusive"
                                              << "access exclusive" << false;
}

void TestDbClass::busyFileRaisesBusy()
{
    QFETCH(QString, sqliteLock);
    QFETCH(QString, pgLockMode);
    QFETCH(bool, readsGoOn);
    TDbMan::SetBusyTimeout(200);
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    {
        Raw other(m_file);
        QCOMPARE(other.exec(onPg()
                                ? QStringLiteral("begin; lock table \"users\", \"cates\", \"data\" "
                                                 "in %1 mode")
                                      .arg(pgLockMode)
                                : sqliteLock),
                 QString());
        try {
            add(QStringLiteral("2011-04-13"), TypeExpense(), QStringLiteral("Food"),
                QStringLiteral("4"));
            QFAIL("no error raised");
        } catch (const EDbBusy &e) {
            if (!onPg())
                QCOMPARE(e.text(), QStringLiteral("数据文件正被另一个程序写入，请稍后再试。"));
        }
        QVERIFY_THROWS_EXCEPTION(
            EDbBusy,
            m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Food")));
        QVERIFY_THROWS_EXCEPTION(EDbBusy,
                                 m_db->AddUser(QStringLiteral("Wang"), QStringLiteral("1")));
        // Reading goes on while the other copy holds a write lock.
        if (readsGoOn)
            QCOMPARE(query(QStringLiteral("Li"), QStringLiteral("2011-01-01"),
                           QStringLiteral("2011-12-31"))
                         .RecRows.size(),
                     1);
        else
            QVERIFY_THROWS_EXCEPTION(EDbBusy,
                                     query(QStringLiteral("Li"), QStringLiteral("2011-01-01"),
                                           QStringLiteral("2011-12-31")));
    }
    add(QStringLiteral("2011-04-13"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("4"));
    QCOMPARE(count(QStringLiteral("data")), 2);
    QVERIFY(!m_db->UserExists(QStringLiteral("Wang")));
}

void TestDbClass::readOnlyRefusesEveryWrite_data()
{
    QTest::addColumn<int>("write");
    const char *const names[] = {"add user",      "delete user",   "rewrite user",
                                 "set cate list", "merge cate",    "add record",
                                 "add records",   "delete record", "replace record"};
    for (int i = 0; i < 9; ++i)
        QTest::addRow("%s", names[i]) << i;
}

// A ledger opened read-only (the login could not write) refuses every write
// with one sentence before the store is touched; reading goes on.
void TestDbClass::readOnlyRefusesEveryWrite()
{
    QFETCH(int, write);
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Food"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    const QString id =
        query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"))
            .RecRows.Row(0)
            .value(RecId);
    m_db->SetReadOnly(true);
    const std::function<void()> writes[] = {
        [&] { m_db->AddUser(QStringLiteral("Wang"), QStringLiteral("1")); },
        [&] { m_db->DeleteUser(QStringLiteral("Li")); },
        [&] { m_db->RewriteUser(QStringLiteral("Li"), QStringLiteral("2")); },
        [&] {
            m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Bus"));
        },
        [&] {
            m_db->MergeCate(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Bus"));
        },
        [&] {
            add(QStringLiteral("2011-04-13"), TypeExpense(), QStringLiteral("Food"),
                QStringLiteral("4"));
        },
        [&] {
            m_db->AddRecords(
                QStringLiteral("Li"),
                Batch({{QStringLiteral("2011-04-13"), TypeExpense(), QStringLiteral("Food"),
                        QStringLiteral("4"), QStringLiteral("")}}));
        },
        [&] { m_db->DeleteRecord(QStringLiteral("Li"), id); },
        [&] {
            m_db->ReplaceRecord(id, QStringLiteral("Li"), QStringLiteral("2011-04-13"),
                                TypeExpense(), QStringLiteral("Food"), Cents(QStringLiteral("4")),
                                QStringLiteral(""));
        },
    };
    try {
        writes[write]();
        QFAIL("the write went through");
    } catch (const EDbCannotWrite &e) {
        QCOMPARE(e.text(), TDbMan::ReadOnlyText());
    }
    QCOMPARE(count(QStringLiteral("users")), 1);
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")),
             QStringLiteral("Food"));
    QCOMPARE(query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"))
                 .RecRows.Row(0)
                 .value(RecId),
             id);
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
}

// A full disk is told apart from other failures: the login opens read-only on it.
void TestDbClass::fullDiskIsCannotWrite()
{
    DATA_FILE_ONLY();
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    TestSupport::DiskFull full;
    try {
        m_db->RewriteUser(QStringLiteral("Li"), QStringLiteral("2"));
        QFAIL("the write went through");
    } catch (const EDbCannotWrite &e) {
        QVERIFY(e.text().startsWith(QStringLiteral("磁盘已满")));
    }
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
}

void TestDbClass::waitHookWhileLocked_data()
{
    QTest::addColumn<QString>("other"); // what the other copy does while we wait
    QTest::addRow("holds the lock to the end") << "holds";
    QTest::addRow("lets go during the wait") << "lets go";
    QTest::addRow("the hook itself writes") << "nested";
}

// While another copy holds the write lock, the wait goes on in short pauses
// with the hook called at each (the windows paint from it), as long as the
// busy timeout, and the hook hears when the operation ends. On a server the
// wait is the server's lock wait.
void TestDbClass::waitHookWhileLocked()
{
    QFETCH(QString, other);
    TDbMan::SetBusyTimeout(400);
    m_db->ListUsers(); // on a server: the connection is set up before the lock
    auto lock = std::make_unique<Raw>(m_file);
    QCOMPARE(lock->exec(onPg() ? QStringLiteral("begin; lock table \"data\" in exclusive mode")
                               : QStringLiteral("begin immediate")),
             QString());

    QList<bool> calls;
    int depth = 0, deepest = 0;
    bool nestedFailed = false;
    TDbMan::SetWaitHook([&](bool waiting) {
        calls << waiting;
        ++depth;
        deepest = std::max(deepest, depth);
        if (waiting && other == QStringLiteral("lets go") && calls.size() == 3)
            lock.reset(); // the other copy commits and closes
        if (waiting && other == QStringLiteral("nested") && calls.size() == 1) {
            try {
                TDbMan(m_file).AddRecord(QStringLiteral("Li"), QStringLiteral("2011-04-14"),
                                         TypeExpense(), QStringLiteral("Food"),
                                         Cents(QStringLiteral("1")), QStringLiteral(""));
            } catch (const EDbBusy &) {
                nestedFailed = true;
            }
        }
        --depth;
    });

    QElapsedTimer clock;
    clock.start();
    bool stored = true;
    try {
        add(QStringLiteral("2011-04-13"), TypeExpense(), QStringLiteral("Food"),
            QStringLiteral("4"));
    } catch (const EDbBusy &) {
        stored = false;
    }
    QCOMPARE(stored, other == QStringLiteral("lets go"));
    QVERIFY(calls.count(true) >= (other == QStringLiteral("nested") ? 1 : 3));
    QCOMPARE(calls.last(), false);
    QCOMPARE(calls.count(false), 1);
    QCOMPARE(deepest, 1); // never called from within itself
    if (!stored)          // the whole timeout was waited
        QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    if (other == QStringLiteral("holds")) // in short pauses
        QVERIFY(calls.count(true) >= 10);
    if (other == QStringLiteral("nested"))
        QVERIFY(nestedFailed);
    lock.reset();
    QCOMPARE(count(QStringLiteral("data")), stored ? 1 : 0);

    // Without a wait the hook hears nothing.
    calls.clear();
    add(QStringLiteral("2011-04-15"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("5"));
    QVERIFY(calls.isEmpty());
}

// ---------------------------------------------------------------------------
// Two running copies

void TestDbClass::namesAreUnique()
{
    QVERIFY(m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1")));
    TDbMan other(m_file);
    try {
        other.AddUser(QStringLiteral("Li"), QStringLiteral("2"));
        QFAIL("no error raised");
    } catch (const EUserExists &e) {
        QVERIFY2(e.text().contains(QStringLiteral("已经有了")), qPrintable(e.text()));
    }
    QCOMPARE(count(QStringLiteral("users")), 1);
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
    // The engine holds the rule as well, for any writer.
    QVERIFY(!Raw(m_file)
                 .exec(QStringLiteral("insert into \"users\" (\"name\",\"pwd\") values ('%1','x')")
                           .arg(THi::Base64Encode(QStringLiteral("Li"))))
                 .isEmpty());
}

void TestDbClass::upgradeCollapsesDuplicateNames()
{
    DATA_FILE_ONLY();
    // A file from before the rule, where two copies created "Li" twice.
    sql(QStringLiteral("drop index [users_name]; create index [users_name] on [users] ([name])"));
    const QString li = THi::Base64Encode(QStringLiteral("Li")),
                  wang = THi::Base64Encode(QStringLiteral("Wang"));
    sql(QStringLiteral("insert into [users] ([name],[pwd]) values ('%1','first'),('%2','w'),"
                       "('%1','second')")
            .arg(li, wang));
    m_db->Upgrade();
    QCOMPARE(count(QStringLiteral("users")), 2);
    Raw r(m_file);
    // The newest row stays: the account as it was last written.
    QCOMPARE(r.column(QStringLiteral("select [pwd] from [users] order by [id]"), 0),
             QStringLiteral("w | second"));
    QCOMPARE(r.value(QStringLiteral(
                 "select [unique] from pragma_index_list('users') where name='users_name'")),
             QStringLiteral("1"));
    m_db->Upgrade(); // nothing left to do
    QCOMPARE(count(QStringLiteral("users")), 2);
}

void TestDbClass::upgradeRebuildsThePeriodIndex()
{
    DATA_FILE_ONLY();
    sql(QStringLiteral("drop index [data_period]; create index [data_period] on [data] "
                       "([user],[date],[type] desc,[cate],[amount],[notes])"));
    m_db->Upgrade();
    Raw r(m_file);
    QCOMPARE(r.value(QStringLiteral("select group_concat([name] || ':' || [desc], ' ') from "
                                    "pragma_index_xinfo('data_period') where [key]=1")),
             QStringLiteral("user:0 date:0 type:0 id:0 cate:0 amount:0 notes:0"));
    // The period scan is served by the index alone, with no sorting.
    const QString plan = r.column(
        QStringLiteral(
            "explain query plan select [id],[date],[type],[cate],[amount],[notes] from [data] "
            "where [user]='a' and [date]>='1' and [date]<='2' order by [date] asc,[type] asc,[id] "
            "asc"),
        3);
    QVERIFY2(plan.contains(QStringLiteral("COVERING INDEX data_period")) &&
                 !plan.contains(QStringLiteral("TEMP B-TREE")),
             qPrintable(plan));
}

void TestDbClass::upgradeRemovesAnEmptyJournal_data()
{
    DATA_FILE_ONLY();
    QTest::addColumn<QByteArray>("journal");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("zeroed header") << QByteArray(512, '\0');
}

void TestDbClass::upgradeRemovesAnEmptyJournal()
{
    // What a copy killed just as it began a write leaves: the engine neither
    // plays such a journal back nor removes it.
    QFETCH(QByteArray, journal);
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    QFile j(m_file + QStringLiteral("-journal"));
    QVERIFY(j.open(QIODevice::WriteOnly));
    j.write(journal);
    j.close();
    m_db->Upgrade();
    QVERIFY(!QFileInfo::exists(m_file + QStringLiteral("-journal")));
    QCOMPARE(count(QStringLiteral("data")), 1);
}

void TestDbClass::mergeCate_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::addRow("into an empty list") << "" << QStringLiteral("餐饮") << QStringLiteral("餐饮");
    QTest::addRow("new goes on top") << "Food\r\nRent"
                                     << "Bus"
                                     << "Bus\r\nFood\r\nRent";
    QTest::addRow("there already") << "Food\r\nRent"
                                   << "Rent"
                                   << "Food\r\nRent";
    QTest::addRow("A-Z folded") << "Food\r\nRent"
                                << "FOOD"
                                << "Food\r\nRent";
    QTest::addRow("items compared trimmed") << "Food \r\n Rent"
                                            << "rent"
                                            << "Food \r\n Rent";
    QTest::addRow("only A-Z fold")
        << QStringLiteral("Ä") << QStringLiteral("ä") << QStringLiteral("ä\r\nÄ");
    QTest::addRow("blank name changes nothing") << "Food"
                                                << "  "
                                                << "Food";
}

void TestDbClass::mergeCate()
{
    QFETCH(QString, stored);
    QFETCH(QString, name);
    QFETCH(QString, result);
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), stored);
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("in"), QStringLiteral("Pay"));
    QCOMPARE(m_db->MergeCate(QStringLiteral("Li"), QStringLiteral("out"), name), result);
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")), result);
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("in")), QStringLiteral("Pay"));
    QVERIFY_THROWS_EXCEPTION(EDbError, m_db->MergeCate(QStringLiteral("Li"), QStringLiteral("OUT"),
                                                       QStringLiteral("x")));
}

void TestDbClass::renameCate_data()
{
    QTest::addColumn<QString>("list");        // the expense pick list before
    QTest::addColumn<QString>("from");        // renamed
    QTest::addColumn<QString>("to");          // as typed
    QTest::addColumn<QString>("result");      // the pick list after
    QTest::addColumn<QStringList>("ranking"); // expense categories after, largest first
    QTest::addColumn<int>("named");           // Li's expenses with the new name after
    // Li's expenses: 餐饮 30.00 (two records), Food 20.00, Rent 900.00; her
    // income 餐饮 5.00 and Ann's expense 餐饮 7.00 stay as they are.
    QTest::addRow("plain rename") << QStringLiteral("餐饮\r\nRent") << QStringLiteral("餐饮")
                                  << QStringLiteral("吃饭") << QStringLiteral("吃饭\r\nRent")
                                  << QStringList{QStringLiteral("Rent"), QStringLiteral("吃饭"),
                                                 QStringLiteral("Food")}
                                  << 2;
    QTest::addRow("typed name trimmed")
        << QStringLiteral("餐饮\r\nRent") << QStringLiteral("餐饮") << QStringLiteral("  吃饭 ")
        << QStringLiteral("吃饭\r\nRent")
        << QStringList{QStringLiteral("Rent"), QStringLiteral("吃饭"), QStringLiteral("Food")} << 2;
    QTest::addRow("merge into a listed one")
        << QStringLiteral("餐饮\r\nFood\r\nRent") << QStringLiteral("餐饮") << "Food"
        << "Food\r\nRent" << QStringList{QStringLiteral("Rent"), QStringLiteral("Food")} << 3;
    QTest::addRow("merge into one only records use")
        << QStringLiteral("餐饮\r\nRent") << QStringLiteral("餐饮") << "Food"
        << "Food\r\nRent" << QStringList{QStringLiteral("Rent"), QStringLiteral("Food")} << 3;
    QTest::addRow("letter case only")
        << QStringLiteral("Food\r\nRent") << "Food"
        << "FOOD"
        << "FOOD\r\nRent"
        << QStringList{QStringLiteral("Rent"), QStringLiteral("餐饮"), QStringLiteral("FOOD")} << 1;
    QTest::addRow("list items compared trimmed and folded")
        << QStringLiteral(" food \r\nRent\r\nFOOD") << "Food"
        << "Groceries"
        << "Groceries\r\nRent"
        << QStringList{QStringLiteral("Rent"), QStringLiteral("餐饮"), QStringLiteral("Groceries")}
        << 1;
    QTest::addRow("not in the list: records only")
        << QStringLiteral("Rent") << "Food"
        << "Groceries"
        << "Rent"
        << QStringList{QStringLiteral("Rent"), QStringLiteral("餐饮"), QStringLiteral("Groceries")}
        << 1;
    QTest::addRow("no records of it: list only")
        << QStringLiteral("Bus\r\nRent") << "Bus"
        << "Taxi"
        << "Taxi\r\nRent"
        << QStringList{QStringLiteral("Rent"), QStringLiteral("餐饮"), QStringLiteral("Food")} << 0;
}

void TestDbClass::renameCate()
{
    QFETCH(QString, list);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, result);
    QFETCH(QStringList, ranking);
    QFETCH(int, named);
    const QString food = QStringLiteral("餐饮");
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), list);
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("in"), food);
    add(QStringLiteral("2011-04-01"), TypeExpense(), food, QStringLiteral("10.00"));
    add(QStringLiteral("2011-04-02"), TypeExpense(), food, QStringLiteral("20.00"));
    add(QStringLiteral("2011-04-02"), TypeExpense(), QStringLiteral("Food"),
        QStringLiteral("20.00"));
    add(QStringLiteral("2011-04-03"), TypeExpense(), QStringLiteral("Rent"),
        QStringLiteral("900.00"));
    add(QStringLiteral("2011-04-03"), TypeIncome(), food, QStringLiteral("5.00"));
    add(QStringLiteral("2011-04-03"), TypeExpense(), food, QStringLiteral("7.00"), QString(),
        QStringLiteral("Ann"));

    QCOMPARE(m_db->RenameCate(QStringLiteral("Li"), TypeExpense(), from, to), result);
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")), result);
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("in")), food);
    const TPeriod p =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-01"), QStringLiteral("2011-04-30"));
    QStringList cates;
    for (const TRankRow &r : p.OutCateRows)
        cates.append(r.Text(RankCate));
    QCOMPARE(cates, ranking);
    QCOMPARE(p.OutCents, 95000);
    // The income of the same name and the other account's records keep theirs.
    QCOMPARE(p.InCateRows.size(), 1);
    QCOMPARE(p.InCateRows.first().Text(RankCate), food);
    QCOMPARE(m_db->CountCate(QStringLiteral("Ann"), TypeExpense(), food), qint64(1));
    QCOMPARE(m_db->CountCate(QStringLiteral("Li"), TypeExpense(), THi::CateName(to)),
             qint64(named));
}

void TestDbClass::renameCateIsAtomic()
{
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("餐饮"));
    add(QStringLiteral("2011-04-01"), TypeExpense(), QStringLiteral("餐饮"),
        QStringLiteral("10.00"));
    // The pick list cannot be written: the records keep their name too.
    QCOMPARE(TestSupport::RefuseInserts(*m_data, QStringLiteral("cates")), QString());
    QVERIFY_THROWS_EXCEPTION(EDbError,
                             m_db->RenameCate(QStringLiteral("Li"), TypeExpense(),
                                              QStringLiteral("餐饮"), QStringLiteral("Food")));
    QCOMPARE(TestSupport::AllowInserts(*m_data, QStringLiteral("cates")), QString());
    QCOMPARE(m_db->CountCate(QStringLiteral("Li"), TypeExpense(), QStringLiteral("餐饮")),
             qint64(1));
    QCOMPARE(m_db->CountCate(QStringLiteral("Li"), TypeExpense(), QStringLiteral("Food")),
             qint64(0));
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")),
             QStringLiteral("餐饮"));
    // A name the entry would refuse changes nothing either.
    for (const QString &bad : {QStringLiteral("  "), QStringLiteral("a\nb")})
        QVERIFY_THROWS_EXCEPTION(EDbError, m_db->RenameCate(QStringLiteral("Li"), TypeExpense(),
                                                            QStringLiteral("餐饮"), bad));
    QVERIFY_THROWS_EXCEPTION(EDbError,
                             m_db->RenameCate(QStringLiteral("Li"), QStringLiteral("out"),
                                              QStringLiteral("餐饮"), QStringLiteral("x")));
    QCOMPARE(m_db->CountCate(QStringLiteral("Li"), TypeExpense(), QStringLiteral("餐饮")),
             qint64(1));
}

void TestDbClass::mergeCateFromTwoCopies()
{
    // Two running copies add categories at the same time; none may be lost.
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Food"));
    auto addMany = [this](const QString &prefix) {
        TDbMan db(m_file);
        for (int i = 0; i < 15; ++i)
            db.MergeCate(QStringLiteral("Li"), QStringLiteral("out"), prefix + QString::number(i));
    };
    std::thread a(addMany, QStringLiteral("A")), b(addMany, QStringLiteral("B"));
    a.join();
    b.join();
    const QStringList items =
        THi::SplitLines(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")));
    QCOMPARE(items.size(), 31);
    QCOMPARE(items.last(), QStringLiteral("Food"));
    for (int i = 0; i < 15; ++i)
        QVERIFY(items.contains(QStringLiteral("A") + QString::number(i)) &&
                items.contains(QStringLiteral("B") + QString::number(i)));
    QCOMPARE(count(QStringLiteral("cates")), 1);
}

void TestDbClass::recordsAreBoundToTheirOwner()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"),
        QStringLiteral("mine"), QStringLiteral("Li"));
    const QString id =
        query(QStringLiteral("Li"), QStringLiteral("2011-04-12"), QStringLiteral("2011-04-12"))
            .RecRows.Text(0, RecId);
    m_db->DeleteRecord(QStringLiteral("Wang"), id); // another user's id: nothing happens
    QCOMPARE(count(QStringLiteral("data")), 1);
    try {
        m_db->ReplaceRecord(id, QStringLiteral("Wang"), QStringLiteral("2011-04-13"), TypeExpense(),
                            QStringLiteral("Theft"), Cents(QStringLiteral("9")),
                            QStringLiteral(""));
        QFAIL("no error raised");
    } catch (const EDbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("已经不在了")), qPrintable(e.text()));
    }
    QCOMPARE(count(QStringLiteral("data")), 1);
    QCOMPARE(recs(query(QStringLiteral("Li"), QStringLiteral("2011-04-12"),
                        QStringLiteral("2011-04-12")))
                 .first(),
             (TRow{id, QStringLiteral("2011-04-12"), QStringLiteral("Food"), QStringLiteral(""),
                   QStringLiteral("3.00"), QStringLiteral("mine")}));
    QCOMPARE(
        query(QStringLiteral("Wang"), QStringLiteral("2000-01-01"), QStringLiteral("2099-12-31"))
            .RecRows.size(),
        0);
    // A record deleted by another copy meanwhile is not brought back by an edit.
    m_db->DeleteRecord(QStringLiteral("Li"), id);
    QVERIFY_THROWS_EXCEPTION(
        EDbError, m_db->ReplaceRecord(id, QStringLiteral("Li"), QStringLiteral("2011-04-13"),
                                      TypeExpense(), QStringLiteral("Food"),
                                      Cents(QStringLiteral("4")), QStringLiteral("")));
    QCOMPARE(count(QStringLiteral("data")), 0);
}

void TestDbClass::idsAreNeverReused_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("newest record deleted") << "delete record";
    QTest::addRow("newest record edited") << "replace record";
    QTest::addRow("newest account deleted") << "delete account";
    QTest::addRow("newest account rewritten") << "rewrite account";
}

void TestDbClass::idsAreNeverReused()
{
    // An id seen in a list must never name a newer row, not even after the
    // newest one is gone.
    QFETCH(QString, change);
    const bool records = change.endsWith(QStringLiteral("record"));
    const QString table = records ? QStringLiteral("data") : QStringLiteral("users");
    auto rowsUpTo = [&](const QString &id) {
        return Raw(m_file).value(
            QStringLiteral("select count(*) from \"%1\" where \"id\"<=%2").arg(table, id));
    };
    if (records) {
        for (const char *cate : {"Food", "Rent", "Bus"})
            add(QStringLiteral("2011-04-12"), TypeExpense(), QLatin1String(cate),
                QStringLiteral("3"));
    } else {
        for (const char *name : {"Ann", "Bob", "Cid"})
            m_db->AddUser(QLatin1String(name), QStringLiteral("1"));
    }
    const QString newest =
        Raw(m_file).value(QStringLiteral("select max(\"id\") from \"%1\"").arg(table));
    if (change == QStringLiteral("delete record"))
        m_db->DeleteRecord(QStringLiteral("Li"), newest);
    else if (change == QStringLiteral("replace record"))
        m_db->ReplaceRecord(newest, QStringLiteral("Li"), QStringLiteral("2011-04-13"),
                            TypeExpense(), QStringLiteral("Bus"), Cents(QStringLiteral("4")),
                            QStringLiteral(""));
    else if (change == QStringLiteral("delete account"))
        QVERIFY(m_db->DeleteUser(QStringLiteral("Cid")));
    else
        m_db->RewriteUser(QStringLiteral("Cid"), QStringLiteral("2"));
    if (records)
        add(QStringLiteral("2011-04-14"), TypeExpense(), QStringLiteral("Food"),
            QStringLiteral("5"));
    else
        QVERIFY(m_db->AddUser(QStringLiteral("Dan"), QStringLiteral("1")));

    QCOMPARE(rowsUpTo(newest), QStringLiteral("2")); // the two older rows, and no newcomer
    QCOMPARE(count(table), change.startsWith(QStringLiteral("delete")) ? 3 : 4);
}

void TestDbClass::importedIdsStayTaken()
{
    // A restored file brings its rows with their ids; what is added after
    // the import must get new ones (a server's own id counter knows nothing
    // of rows copied in).
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    TestSupport::DataFile backupData;
    {
        TDbMan backup(backupData.path());
        backup.AddUser(QStringLiteral("Li"), QStringLiteral("1"));
        backup.AddUser(QStringLiteral("Wang"), QStringLiteral("2"));
        backup.SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Food"));
        backup.AddRecords(QStringLiteral("Li"),
                          Batch(TRowList(20, TRow{QStringLiteral("2012-01-02"), TypeIncome(),
                                                  QStringLiteral("Pay"), QStringLiteral("1"),
                                                  QStringLiteral("")})));
    }
    const QString lastRecord =
        Raw(backupData.path()).value(QStringLiteral("select max(\"id\") from \"data\""));
    m_db->ImportFrom(backupData.path());
    QCOMPARE(count(QStringLiteral("data")), 20);

    add(QStringLiteral("2012-01-03"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("1"));
    QVERIFY(m_db->AddUser(QStringLiteral("Zhao"), QStringLiteral("3")));
    m_db->SetCateList(QStringLiteral("Wang"), QStringLiteral("out"), QStringLiteral("Bus"));
    m_db->RewriteUser(QStringLiteral("Li"), QStringLiteral("4"));
    QCOMPARE(count(QStringLiteral("data")), 21);
    QCOMPARE(count(QStringLiteral("users")), 3);
    QCOMPARE(count(QStringLiteral("cates")), 2);
    const TRowList r = recs(
        query(QStringLiteral("Li"), QStringLiteral("2012-01-01"), QStringLiteral("2012-01-31")));
    QCOMPARE(r.last()[RecDate], QStringLiteral("2012-01-03"));
    QVERIFY2(r.last()[RecId].toLongLong() > lastRecord.toLongLong(), qPrintable(r.last()[RecId]));
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Li\r\nZhao\r\nWang"));
}

namespace {

const QString OurData =
    QStringLiteral("create table data (id integer primary key autoincrement, user text not "
                   "null, date text not null, type text not null, cate text not null, "
                   "amount real not null, notes text not null default '');");

} // namespace

void TestDbClass::importTakesRowsOnly_data()
{
    QTest::addColumn<Hostile>("file");
    const QString data = OurData;
    QTest::addRow("trigger deleting other accounts' records")
        << Hostile{{},
                   {},
                   QStringLiteral("create trigger t after insert on data begin "
                                  "delete from data where user<>new.user; end;")};
    QTest::addRow("trigger resetting every password")
        << Hostile{{},
                   {},
                   QStringLiteral("create trigger t after insert on users begin "
                                  "update users set pwd='") +
                       hashOf(2) + QStringLiteral("'; end;")};
    QTest::addRow("trigger that raises")
        << Hostile{{},
                   {},
                   QStringLiteral("create trigger t before insert on data begin "
                                  "select raise(abort, 'no saving'); end;")};
    QTest::addRow("extra UNIQUE index")
        << Hostile{{}, {}, QStringLiteral("create unique index u on data (date);")};
    QTest::addRow("CHECK on amount")
        << Hostile{QStringLiteral("amount real not null"),
                   QStringLiteral("amount real not null check (amount < 100)"),
                   {}};
    QTest::addRow("WITHOUT ROWID") << Hostile{
        data,
        QString(data)
            .replace(QStringLiteral("primary key autoincrement"), QStringLiteral("primary key"))
            .replace(QStringLiteral("'');"), QStringLiteral("'') without rowid;")),
        {}};
    QTest::addRow("extra column NOT NULL DEFAULT NULL")
        << Hostile{QStringLiteral("default '');"), QStringLiteral("default '', memo text);"),
                   QStringLiteral("update data set memo='m'; pragma writable_schema=on; "
                                  "update sqlite_master set sql=replace(sql, 'memo text', "
                                  "'memo text not null default null') where name='data';")};
    QTest::addRow("INTEGER PRIMARY KEY DESC")
        << Hostile{data,
                   QString(data).replace(QStringLiteral("primary key autoincrement"),
                                         QStringLiteral("primary key desc")),
                   {}};
    QTest::addRow("views, a table and an index of its own")
        << Hostile{{},
                   {},
                   QStringLiteral("create table extra (a); create view v as select * from data;"
                                  "create index i on data (amount);")};
    QTest::addRow("without AUTOINCREMENT")
        << Hostile{QStringLiteral("autoincrement"), QStringLiteral(""), {}};
}

// A clean file that carries objects of its own: its rows are imported and
// nothing else, so saving, logging in and the other accounts' data work as
// with any ledger.
void TestDbClass::importTakesRowsOnly()
{
    QFETCH(Hostile, file);
    const QString source = QDir(folder()).filePath(QStringLiteral("given.tlmdb"));
    makeHostile(source, file);
    m_db->ImportFrom(source);

    QCOMPARE(count(QStringLiteral("users")), 2);
    QCOMPARE(count(QStringLiteral("data")), 3);
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")),
             QStringLiteral("Food"));
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
    QVERIFY(m_db->AddUser(QStringLiteral("Zhao"), QStringLiteral("3")));
    add(QStringLiteral("2011-05-01"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("500"),
        QStringLiteral(""), QStringLiteral("Li"));
    add(QStringLiteral("2011-05-01"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("500"),
        QStringLiteral(""), QStringLiteral("Li"));
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
    QVERIFY(m_db->CheckLogin(QStringLiteral("Wang"), QStringLiteral("2")));
    QVERIFY(!m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("2")));
    QCOMPARE(
        query(QStringLiteral("Wang"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"))
            .RecRows.size(),
        2);
    const TPeriod li =
        query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"));
    QCOMPARE(li.RecRows.size(), 3);
    QCOMPARE(li.OutCents, 100300);
    QCOMPARE(li.RecRows.Notes(0), QStringLiteral("n"));
    // New records get new, real ids that name them.
    const qint64 newest = li.RecRows.Id(2);
    QVERIFY2(newest > 3, qPrintable(QString::number(newest)));
    m_db->DeleteRecord(QStringLiteral("Li"), QString::number(newest));
    QCOMPARE(query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"))
                 .RecRows.size(),
             2);
    if (onPg())
        return;
    // Nothing of the file's own reached the data file: our schema, as the template has it.
    const QString objects =
        QStringLiteral("select type||' '||name||' '||coalesce(sql,'') from sqlite_master "
                       "order by type, name");
    TestSupport::DataFile fresh;
    QCOMPARE(Raw(m_file).column(objects, 0), Raw(fresh.path()).column(objects, 0));
    QCOMPARE(Raw(m_file).value(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

void TestDbClass::importRefusesBadRows_data()
{
    QTest::addColumn<Hostile>("file");
    QTest::addColumn<QString>("said"); // a part of the message
    const QString nullable = QStringLiteral("amount real not null");
    auto set = [](const QString &what) {
        return Hostile{
            {}, {}, QStringLiteral("update data set ") + what + QStringLiteral(" where id=2;")};
    };
    QTest::addRow("maximum id") << Hostile{{},
                                           {},
                                           QStringLiteral("update data set id=9223372036854775807 "
                                                          "where id=2;")}
                                << "编号 9223372036854775807）的编号无效";
    QTest::addRow("id 2^53") << set(QStringLiteral("id=9007199254740992")) << "的编号无效";
    QTest::addRow("id 2^53 - 1 is fine, but not 0") << set(QStringLiteral("id=0")) << "的编号无效";
    QTest::addRow("negative id") << set(QStringLiteral("id=-5")) << "的编号无效";
    QTest::addRow("amount 1e308") << set(QStringLiteral("amount=1e308")) << "的金额无效（1e+308）";
    QTest::addRow("amount -1e308")
        << set(QStringLiteral("amount=-1e308")) << "的金额无效（-1e+308）";
    QTest::addRow("amount infinite") << set(QStringLiteral("amount=1e999")) << "的金额无效（inf）";
    QTest::addRow("amount NaN") << set(QStringLiteral("amount='NaN'")) << "的金额无效（NaN）";
    QTest::addRow("amount as text")
        << set(QStringLiteral("amount='12 yuan'")) << "的金额无效（12 yuan）";
    QTest::addRow("amount NULL") << Hostile{nullable, QStringLiteral("amount real"),
                                            QStringLiteral(
                                                "update data set amount=null where id=2;")}
                                 << "的金额无效（空值）";
    QTest::addRow("amount zero") << set(QStringLiteral("amount=0")) << "的金额无效（0）";
    QTest::addRow("amount below a cent")
        << set(QStringLiteral("amount=0.004")) << "的金额无效（0.004）";
    QTest::addRow("amount at the bound")
        << set(QStringLiteral("amount=9999999999.995")) << "的金额无效";
    QTest::addRow("date NULL") << Hostile{QStringLiteral("date text not null"),
                                          QStringLiteral("date text"),
                                          QStringLiteral("update data set date=null where id=2;")}
                               << "的日期无效（空值）";
    QTest::addRow("date garbage") << set(QStringLiteral("date='garbage'"))
                                  << "的日期无效（garbage）";
    QTest::addRow("date impossible")
        << set(QStringLiteral("date='2011-02-30'")) << "的日期无效（2011-02-30）";
    QTest::addRow("date without zeros")
        << set(QStringLiteral("date='2011-4-2'")) << "的日期无效（2011-4-2）";
    QTest::addRow("date as a number")
        << set(QStringLiteral("date=20110412")) << "的日期无效（20110412）";
    QTest::addRow("other type word") << set(QStringLiteral("type='其他'")) << "的类型无效（其他）";
    QTest::addRow("type with a blank") << set(QStringLiteral("type=' 支出'")) << "的类型无效";
    QTest::addRow("user not base64")
        << set(QStringLiteral("user='Wang Li'")) << "的用户名不是有效的存储文本（Wang Li）";
    QTest::addRow("category cut in a character")
        << set(QStringLiteral("cate='1tDO'")) << "的类别不是有效的存储文本（1tDO）";
    QTest::addRow("notes cut in a character")
        << set(QStringLiteral("notes='1tDO'")) << "的备注不是有效的存储文本";
    QTest::addRow("notes as a blob")
        << set(QStringLiteral("notes=x'00ff'")) << "的备注不是有效的存储文本（二进制数据）";
    QTest::addRow("account name not base64")
        << Hostile{{}, {}, QStringLiteral("update users set name='Li' where id=1;")}
        << "个账户（编号 1）的用户名";
    QTest::addRow("password NULL")
        << Hostile{QStringLiteral("pwd text not null"), QStringLiteral("pwd text"),
                   QStringLiteral("update users set pwd=null where id=2;")}
        << "个账户（编号 2）的密码无效";
    QTest::addRow("category list not base64")
        << Hostile{{}, {}, QStringLiteral("update cates set out='Food,Bus' where id=1;")}
        << "份类别列表（编号 1）的类别不是有效的存储文本";
    QTest::addRow("id counter at the limit")
        << Hostile{{},
                   {},
                   QStringLiteral(
                       "update sqlite_sequence set seq=9223372036854775807 where name='data';")}
        << "表 data 的自动编号无效";
}

// A file with any bad row is refused whole; nothing changes and the message
// says which row and why.
void TestDbClass::importRefusesBadRows()
{
    QFETCH(Hostile, file);
    QFETCH(QString, said);
    m_db->AddUser(QStringLiteral("Mine"), QStringLiteral("1"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"),
        QStringLiteral("kept"), QStringLiteral("Mine"));
    const QString source = QDir(folder()).filePath(QStringLiteral("given.tlmdb"));
    makeHostile(source, file);
    QVERIFY(TDbMan::IsDataFile(source));
    try {
        m_db->ImportFrom(source);
        QFAIL("no error raised");
    } catch (const EDbError &e) {
        QVERIFY2(e.text().contains(said), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("没有导入，当前的数据没有改变")),
                 qPrintable(e.text()));
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(source)), qPrintable(e.text()));
    }
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Mine"));
    QCOMPARE(recs(query(QStringLiteral("Mine"), QStringLiteral("2011-01-01"),
                        QStringLiteral("2011-12-31")))
                 .value(0)
                 .value(RecNotes),
             QStringLiteral("kept"));
    QCOMPARE(count(QStringLiteral("data")), 1);
    if (!onPg()) {
        // Refused before anything was replaced: no safety copy needed, no temporary left.
        QVERIFY(!QDir(TDbMan::BackupFolder(m_file)).exists());
        QCOMPARE(QDir(folder()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("db.tlmdb"), QStringLiteral("given.tlmdb")}));
    }
}

void TestDbClass::importNamesTheFirstBadRows()
{
    const QString source = QDir(folder()).filePath(QStringLiteral("given.tlmdb"));
    QString bad;
    for (int i = 10; i < 210; ++i)
        bad += QStringLiteral(
                   "insert into data values (%1,'TGk=','2011-04-12','支出','Rm9vZA==',1e308,'');")
                   .arg(i);
    makeHostile(source, Hostile{{}, {}, bad});
    try {
        m_db->ImportFrom(source);
        QFAIL("no error raised");
    } catch (const EDbError &e) {
        // The first three in the message, which stays short; more in the details.
        const QStringList lines = e.text().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() <= 5, qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("条记录（编号 10）的金额无效（1e+308）")),
                 qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("编号 12）的金额无效（1e+308）……")),
                 qPrintable(e.text()));
        QVERIFY2(!e.text().contains(QStringLiteral("编号 13）")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("至少 100 处")), qPrintable(e.text()));
        QVERIFY2(e.details().contains(QStringLiteral("编号 109）的金额无效")),
                 qPrintable(e.details()));
        QVERIFY2(!e.details().contains(QStringLiteral("编号 110）")), qPrintable(e.details()));
    }
    QCOMPARE(count(QStringLiteral("data")), 0);
}

void TestDbClass::importCollapsesDuplicateNames()
{
    // An earlier release could store one name twice; its backups still restore,
    // with the newest row as the account.
    const QString source = QDir(folder()).filePath(QStringLiteral("old.tlmdb"));
    makeHostile(source,
                Hostile{{},
                        {},
                        QStringLiteral("insert into users (id,name,pwd) values (7,'TGk=','") +
                            hashOf(2) + QStringLiteral("');")});
    m_db->ImportFrom(source);
    QCOMPARE(count(QStringLiteral("users")), 2);
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Li\r\nWang"));
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("2")));
    QVERIFY(!m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
}

void TestDbClass::importRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::addRow("named pipe") << "fifo" << QStringLiteral("是一个管道，不是普通的文件");
    QTest::addRow("link to a device") << "device" << QStringLiteral("是一个设备，不是普通的文件");
    QTest::addRow("folder") << "folder" << QStringLiteral("是一个文件夹，不是普通的文件");
    QTest::addRow("dangling link") << "dangling" << QStringLiteral("找不到文件");
}

void TestDbClass::importRefusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    m_db->AddUser(QStringLiteral("Mine"), QStringLiteral("1"));
    const QString path = QDir(folder()).filePath(QStringLiteral("odd.tlmdb"));
    if (kind == QStringLiteral("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QStringLiteral("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(QFile::link(path + QStringLiteral(".gone"), path));
    // Never opened: a pipe would wait for ever, /dev/zero never ends.
    try {
        TDbMan::CheckImportFile(path);
        QFAIL("no error raised");
    } catch (const EDbError &e) {
        QVERIFY2(e.text().contains(said), qPrintable(e.text()));
    }
    try {
        m_db->ImportFrom(path);
        QFAIL("no error raised");
    } catch (const EDbError &e) {
        QVERIFY2(e.text().contains(said), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("当前的数据没有改变")), qPrintable(e.text()));
    }
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Mine"));
}

void TestDbClass::importReportsProgressAndCancels()
{
    const QString source = QDir(folder()).filePath(QStringLiteral("given.tlmdb"));
    {
        TestSupport::DataFile from;
        QFile::remove(source);
        QVERIFY(QFile::copy(from.path(), source));
        TDbMan b(source);
        b.AddUser(QStringLiteral("Li"), QStringLiteral("1"));
        b.AddRecords(QStringLiteral("Li"),
                     Batch(TRowList(10000, TRow{QStringLiteral("2012-01-02"), TypeIncome(),
                                                QStringLiteral("Pay"), QStringLiteral("1"),
                                                QStringLiteral("x")})));
    }
    QList<qint64> seen;
    qint64 total = 0;
    m_db->ImportFrom(source, [&](qint64 done, qint64 all) {
        seen << done;
        total = all;
        return true;
    });
    QCOMPARE(total, 10001);
    QVERIFY(seen.size() >= 2);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(seen.last(), total);
    QCOMPARE(count(QStringLiteral("data")), 10000);

    // Cancelled half-way: nothing changes.
    m_db->AddRecords(
        QStringLiteral("Li"),
        Batch(TRowList(3, TRow{QStringLiteral("2012-01-03"), TypeIncome(), QStringLiteral("Pay"),
                               QStringLiteral("1"), QStringLiteral("y")})));
    QVERIFY_THROWS_EXCEPTION(
        EDbCancelled, m_db->ImportFrom(source, [](qint64 done, qint64) { return done < 5000; }));
    QCOMPARE(count(QStringLiteral("data")), 10003);
}

void TestDbClass::serverSequencesFollowTheImport()
{
    if (!onPg())
        QSKIP("a server matter");
    auto fileWithIds = [&](const QString &name, qint64 top) {
        const QString path = QDir(folder()).filePath(name);
        makeHostile(path,
                    Hostile{{}, {}, QStringLiteral("update data set id=%1 where id=3;").arg(top)});
        return path;
    };
    auto nextId = [&] {
        add(QStringLiteral("2011-06-01"), TypeExpense(), QStringLiteral("Food"),
            QStringLiteral("1"), QStringLiteral("probe"), QStringLiteral("Li"));
        return Raw(m_file)
            .value(QStringLiteral("select max(\"id\") from \"data\" where \"date\"='2011-06-01'"))
            .toLongLong();
    };
    // Ids go on after the highest imported one.
    m_db->ImportFrom(fileWithIds(QStringLiteral("high.tlmdb"), 5000));
    QCOMPARE(nextId(), 5001);
    // An import of lower ids does not hand out ids used before it.
    m_db->ImportFrom(fileWithIds(QStringLiteral("low.tlmdb"), 40));
    QCOMPARE(nextId(), 5002);
    // A counter run up to the end by an earlier release's import of the
    // maximum id recovers with the next ordinary import.
    QCOMPARE(Raw(m_file).exec(QStringLiteral("select setval(pg_get_serial_sequence('data','id'), "
                                             "9223372036854775807)")),
             QString());
    m_db->ImportFrom(fileWithIds(QStringLiteral("again.tlmdb"), 40));
    QCOMPARE(nextId(), 41);
    // The maximum id itself is refused, and the counter stays usable.
    QVERIFY_THROWS_EXCEPTION(EDbError, m_db->ImportFrom(fileWithIds(QStringLiteral("max.tlmdb"),
                                                                    9223372036854775807LL)));
    QCOMPARE(nextId(), 42);
}

void TestDbClass::upgradeKeepsTheData()
{
    // Run at every start-up, on a store that is current already.
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    m_db->SetCateList(QStringLiteral("Li"), QStringLiteral("out"), QStringLiteral("Food"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"),
        QStringLiteral("x"));
    const TRowList before = recs(
        query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31")));
    m_db->Upgrade();
    m_db->Upgrade();
    QCOMPARE(recs(query(QStringLiteral("Li"), QStringLiteral("2011-01-01"),
                        QStringLiteral("2011-12-31"))),
             before);
    QVERIFY(m_db->CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
    QCOMPARE(m_db->GetCateList(QStringLiteral("Li"), QStringLiteral("out")),
             QStringLiteral("Food"));
    QVERIFY_THROWS_EXCEPTION(EUserExists, m_db->AddUser(QStringLiteral("Li"), QStringLiteral("2")));
    add(QStringLiteral("2011-04-13"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("4"));
    QCOMPARE(count(QStringLiteral("data")), 2);
}

// ---------------------------------------------------------------------------
// PostgreSQL

void TestDbClass::foreignDatabaseIsRefused_data()
{
    if (!onPg())
        QSKIP("a server matter");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("table");
    QTest::addRow("another program's table")
        << "create table \"ledger\" (\"a\" int); insert into \"ledger\" values (1)"
        << "ledger";
    QTest::addRow("a table named like ours")
        << "create table \"users\" (\"login\" text); insert into \"users\" values ('x')"
        << "users";
}

void TestDbClass::foreignDatabaseIsRefused()
{
    QFETCH(QString, setup);
    QFETCH(QString, table);
    m_data->clear();
    QCOMPARE(m_data->exec(setup), QString());
    TDbMan db(m_file);
    for (int i = 0; i < 2; ++i) { // not only on the first connection
        try {
            db.ListUsers();
            QFAIL("no error raised");
        } catch (const EDbBusy &) {
            QFAIL("a foreign database is not busy");
        } catch (const EDbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("tallimo_test")), qPrintable(e.text()));
        }
    }
    QVERIFY_THROWS_EXCEPTION(EDbError, db.AddUser(QStringLiteral("Li"), QStringLiteral("1")));
    QVERIFY_THROWS_EXCEPTION(EDbError,
                             db.AddRecord(QStringLiteral("Li"), QStringLiteral("2011-04-12"),
                                          TypeExpense(), QStringLiteral("Food"),
                                          Cents(QStringLiteral("3")), QStringLiteral("")));
    // Left as it was: nothing created, nothing written.
    Raw r(m_file);
    QCOMPARE(
        r.column(QStringLiteral("select tablename from pg_tables where schemaname='public'"), 0),
        table);
    QCOMPARE(r.value(QStringLiteral(
                 "select count(*) from pg_class c join pg_namespace n on n.oid=c.relnamespace "
                 "where n.nspname='public'")),
             QStringLiteral("1"));
    QCOMPARE(r.value(QStringLiteral("select count(*) from \"%1\"").arg(table)),
             QStringLiteral("1"));
}

void TestDbClass::sameRowsAsSqlite_data()
{
    if (!onPg())
        QSKIP("needs the PostgreSQL test cluster");
    QTest::addColumn<QStringList>("names");
    QTest::addRow("letter case") << QStringList{QStringLiteral("a"), QStringLiteral("Z"),
                                                QStringLiteral("b"), QStringLiteral("B"),
                                                QStringLiteral("A")};
    QTest::addRow("chinese and latin")
        << QStringList{QStringLiteral("餐饮"), QStringLiteral("Zoo"), QStringLiteral("工资"),
                       QStringLiteral("apple"), QStringLiteral("中")};
    QTest::addRow("signs and accents")
        << QStringList{QStringLiteral("é"),  QStringLiteral("e"),  QStringLiteral("_x"),
                       QStringLiteral("-x"), QStringLiteral(" x"), QStringLiteral("E")};
}

void TestDbClass::sameRowsAsSqlite()
{
    // The same writes give the same rows in the same order on both stores,
    // even on a database whose own collation is not byte order: under
    // Chinese pinyin 收入 sorts before 支出, and 'a' before 'Z'.
    QFETCH(QStringList, names);
    const QString ordered = QStringLiteral("tallimo_order");
    Raw admin(m_file);
    QCOMPARE(admin.exec(QStringLiteral("drop database if exists ") + ordered +
                        QStringLiteral(" with (force)")),
             QString());
    QCOMPARE(admin.exec(QStringLiteral("create database ") + ordered +
                        QStringLiteral(" template template0 encoding 'UTF8' locale_provider icu "
                                       "icu_locale 'zh' locale 'C'")),
             QString());
    const auto dropIt = qScopeGuard([&] {
        Raw(m_file).exec(QStringLiteral("drop database if exists ") + ordered +
                         QStringLiteral(" with (force)"));
    });

    TestSupport::DataFile liteFile;
    TDbMan lite(liteFile.path()), pg(pgDatabase(ordered));
    for (TDbMan *db : {&lite, &pg}) {
        int day = 1;
        for (const QString &name : names) {
            db->AddUser(name, QStringLiteral("1"));
            db->MergeCate(QStringLiteral("Li"), QStringLiteral("out"), name);
            const QString date = QStringLiteral("2011-04-%1").arg(day++ % 3 + 10);
            // Income first: the list still shows the day's expense first.
            db->AddRecord(QStringLiteral("Li"), date, TypeIncome(), name,
                          Cents(QStringLiteral("5")), name);
            db->AddRecord(QStringLiteral("Li"), date, TypeExpense(), name,
                          Cents(QStringLiteral("5")), name);
            db->AddRecords(name,
                           Batch(TRowList{TRow{date, TypeExpense(), QStringLiteral("x"),
                                               QStringLiteral("1"), QStringLiteral("")},
                                          TRow{QStringLiteral("2011-03-01"), TypeIncome(), name,
                                               QStringLiteral("2"), QStringLiteral("")}}));
        }
    }
    auto shape = [](TDbMan &db, const QString &user, const QString &cate) {
        TRowList all;
        const TPeriod p =
            db.QueryPeriod(user, QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"));
        all << TRow{THi::FormatCents(p.OutCents), THi::FormatCents(p.InCents)};
        all << Texts(p.DayRows) << Texts(p.MonthRows) << Texts(p.OutCateRows)
            << Texts(p.InCateRows);
        for (int i = 0; i < p.RecRows.size(); ++i)
            all << p.RecRows.Row(i).mid(RecDate); // ids may differ, order may not
        all << Texts(db.QueryCateDetail(user, QStringLiteral("2011-01-01"),
                                        QStringLiteral("2011-12-31"), TypeExpense(), cate));
        return all;
    };
    QCOMPARE(pg.ListUsers(), lite.ListUsers());
    QCOMPARE(pg.GetCateList(QStringLiteral("Li"), QStringLiteral("out")),
             lite.GetCateList(QStringLiteral("Li"), QStringLiteral("out")));
    const TRowList li = shape(lite, QStringLiteral("Li"), names.first());
    QVERIFY(li.size() > 2 * names.size());
    QCOMPARE(shape(pg, QStringLiteral("Li"), names.first()), li);
    for (const QString &name : names)
        QCOMPARE(shape(pg, name, QStringLiteral("x")), shape(lite, name, QStringLiteral("x")));
}

// ---------------------------------------------------------------------------
// Schema versions

namespace {

QString fixture(const QString &name)
{
    QFile f(QStringLiteral(TALLIMO_TEST_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(f.fileName()));
    return QString::fromUtf8(f.readAll());
}

QByteArray digest(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The test-only steps: one adds a table (with a row), the next removes it.
Schema::TStep addProbe()
{
    return {QStringLiteral("probe table"),
            [](TConn &c, bool) {
                c.exec(
                    "create table \"probe\" (\"id\" integer primary key, \"note\" text not null)");
                c.exec("insert into \"probe\" (\"id\",\"note\") values (1,'added')");
            },
            {QStringLiteral("probe")},
            {}};
}
Schema::TStep dropProbe()
{
    return {QStringLiteral("no probe table"),
            [](TConn &c, bool) { c.exec("drop table \"probe\""); },
            {},
            {QStringLiteral("probe")}};
}

} // namespace

QString TestDbClass::makeFirstReleaseLedger()
{
    if (onPg()) {
        m_db.reset(); // its kept connection saw the current tables
        m_data->clear();
        const QString error = m_data->exec(fixture(QStringLiteral("schema-pg-v1.sql")));
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        return m_file;
    }
    const QString file = QDir(folder()).filePath(QStringLiteral("first.tlmdb"));
    const QString error = Raw(file).exec(fixture(QStringLiteral("schema-v1.sql")));
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    return file;
}

int TestDbClass::storedVersion(const QString &location)
{
    Raw r(location);
    if (r.isPg()) {
        if (r.value(
                QStringLiteral("select count(*) from pg_tables where tablename='tallimo_meta'")) ==
            QLatin1String("0"))
            return 0;
        return r.value(QStringLiteral("select \"schema_version\" from \"tallimo_meta\"")).toInt();
    }
    if (r.value(QStringLiteral("pragma application_id")).toLongLong() != Schema::ApplicationId)
        return 0;
    return r.value(QStringLiteral("pragma user_version")).toInt();
}

TRowList TestDbClass::periodShape(TDbMan &db, const QString &user)
{
    TRowList all;
    const TPeriod p =
        db.QueryPeriod(user, QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31"));
    all << TRow{THi::FormatCents(p.OutCents), THi::FormatCents(p.InCents)};
    all << Texts(p.DayRows) << Texts(p.MonthRows) << Texts(p.OutCateRows) << Texts(p.InCateRows);
    for (int i = 0; i < p.RecRows.size(); ++i)
        all << p.RecRows.Row(i).mid(RecDate);
    all << Texts(db.QueryCateDetail(user, QStringLiteral("2011-01-01"),
                                    QStringLiteral("2011-12-31"), TypeExpense(),
                                    QStringLiteral("Food")));
    return all;
}

void TestDbClass::schemaFilesMatchTheDescription()
{
    // schema.sql (through the template) and schema-pg.sql (through the
    // server's first connection) spell exactly the described tables, and a
    // new ledger carries the program's version.
    Raw r(m_file);
    const QString tables =
        onPg() ? r.column(QStringLiteral("select tablename from pg_tables where "
                                         "schemaname='public' order by 1"),
                          0)
               : r.column(QStringLiteral("select name from sqlite_master where type='table' and "
                                         "name not like 'sqlite%' order by 1"),
                          0);
    QStringList want;
    for (const TTableDef &t : Schema::Tables())
        want << QLatin1String(t.Name);
    want.sort();
    // The steps' account of the tables ends where the description is.
    QCOMPARE(Schema::TableNames(Schema::CurrentVersion()), want);
    if (onPg())
        want << QLatin1String(Schema::MetaTable);
    want.sort();
    QCOMPARE(tables, want.join(QStringLiteral(" | ")));
    for (const TTableDef &t : Schema::Tables()) {
        QStringList described, found;
        for (const TColumnDef &col : t.Columns)
            described << QStringLiteral("%1 %2").arg(
                QLatin1String(col.Name), QString::fromLatin1(onPg() ? col.PgType : col.LiteType)
                                             .remove(QStringLiteral(" COLLATE \"C\"")));
        found = onPg() ? r.column(QStringLiteral("select column_name || ' ' || data_type from "
                                                 "information_schema.columns where table_name='%1' "
                                                 "order by ordinal_position")
                                      .arg(QLatin1String(t.Name)),
                                  0)
                             .split(QStringLiteral(" | "))
                       : r.column(QStringLiteral("select name || ' ' || type from "
                                                 "pragma_table_info('%1') order by cid")
                                      .arg(QLatin1String(t.Name)),
                                  0)
                             .split(QStringLiteral(" | "));
        QCOMPARE(found, described);
        if (onPg()) {
            // Texts sort by their bytes, as in the data file.
            QCOMPARE(r.value(QStringLiteral("select count(*) from information_schema.columns "
                                            "where table_name='%1' and data_type='text' and "
                                            "coalesce(collation_name,'')<>'C'")
                                 .arg(QLatin1String(t.Name))),
                     QStringLiteral("0"));
        }
    }
    QCOMPARE(storedVersion(m_file), Schema::CurrentVersion());
    if (onPg())
        QCOMPARE(r.value(QStringLiteral("select \"program_version\" from \"tallimo_meta\"")),
                 Schema::ProgramVersion());
}

void TestDbClass::firstReleaseLedgerIsUpgraded()
{
    // A ledger of the first release (no version mark, no version table)
    // opens, goes through a step that adds a table and one that removes it,
    // and shows the same period before and after, on either store.
    const QString location = makeFirstReleaseLedger();
    QCOMPARE(storedVersion(location), 0);
    TRowList before;
    {
        TDbMan db(location);
        db.AddUser(QStringLiteral("Li"), QStringLiteral("1"));
        db.AddRecords(
            QStringLiteral("Li"),
            Batch(TRowList{TRow{QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"),
                                QStringLiteral("3.10"), QStringLiteral("a")},
                           TRow{QStringLiteral("2011-04-12"), TypeIncome(), QStringLiteral("Pay"),
                                QStringLiteral("100"), QStringLiteral("")},
                           TRow{QStringLiteral("2011-05-01"), TypeExpense(), QStringLiteral("Food"),
                                QStringLiteral("0.07"), QStringLiteral("b")},
                           TRow{QStringLiteral("2011-05-02"), TypeExpense(), QStringLiteral("餐饮"),
                                QStringLiteral("12"), QStringLiteral("")}}));
        db.MergeCate(QStringLiteral("Li"), KindOut(), QStringLiteral("Food"));
        before = periodShape(db, QStringLiteral("Li"));
    }
    QVERIFY(before.size() > 6);
    // The same rows on a data file of today: both stores agree from the start.
    TestSupport::DataFile lite;
    TDbMan liteDb(lite.path());
    liteDb.AddRecords(
        QStringLiteral("Li"),
        Batch(TRowList{TRow{QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"),
                            QStringLiteral("3.10"), QStringLiteral("a")},
                       TRow{QStringLiteral("2011-04-12"), TypeIncome(), QStringLiteral("Pay"),
                            QStringLiteral("100"), QStringLiteral("")},
                       TRow{QStringLiteral("2011-05-01"), TypeExpense(), QStringLiteral("Food"),
                            QStringLiteral("0.07"), QStringLiteral("b")},
                       TRow{QStringLiteral("2011-05-02"), TypeExpense(), QStringLiteral("餐饮"),
                            QStringLiteral("12"), QStringLiteral("")}}));
    QCOMPARE(periodShape(liteDb, QStringLiteral("Li")), before);

    Schema::AppendStepForTest(addProbe());
    const int probed = Schema::CurrentVersion();
    {
        TDbMan db(location);
        db.Upgrade();
        QCOMPARE(periodShape(db, QStringLiteral("Li")), before);
        QVERIFY(db.CheckLogin(QStringLiteral("Li"), QStringLiteral("1")));
    }
    QCOMPARE(storedVersion(location), probed);
    QCOMPARE(Raw(location).value(QStringLiteral("select \"note\" from \"probe\"")),
             QStringLiteral("added"));
    if (onPg()) {
        QCOMPARE(
            Raw(location).value(QStringLiteral("select \"program_version\" from \"tallimo_meta\"")),
            Schema::ProgramVersion());
    } else {
        // The data as they were went to the automatic copies first.
        const QStringList copies =
            QDir(TDbMan::BackupFolder(location)).entryList({QStringLiteral("db-*.tlmdb")});
        QCOMPARE(copies.size(), 1);
        const QString copy = TDbMan::BackupFolder(location) + QLatin1Char('/') + copies.first();
        QCOMPARE(storedVersion(copy), 0);
        QCOMPARE(Raw(copy).value(QStringLiteral("select count(*) from \"data\"")),
                 QStringLiteral("4"));
    }

    Schema::AppendStepForTest(dropProbe());
    {
        TDbMan db(location);
        db.ListUsers(); // on a server the first connection upgrades
        db.Upgrade();
        QCOMPARE(periodShape(db, QStringLiteral("Li")), before);
        db.Upgrade(); // nothing left to do
    }
    QCOMPARE(storedVersion(location), probed + 1);
    QVERIFY(Raw(location)
                .exec(QStringLiteral("select 1 from \"probe\""))
                .contains(QStringLiteral("probe")));
    // Still a ledger of ours, at its new version, and still ordinary to write.
    TDbMan db(location);
    db.AddRecord(QStringLiteral("Li"), QStringLiteral("2011-06-01"), TypeExpense(),
                 QStringLiteral("Food"), Cents(QStringLiteral("1")), QString());
    QCOMPARE(db.QueryPeriod(QStringLiteral("Li"), QStringLiteral("2011-01-01"),
                            QStringLiteral("2011-12-31"))
                 .RecRows.size(),
             5);
    if (!onPg())
        QVERIFY(TDbMan::IsDataFile(location));
}

void TestDbClass::newerLedgerIsRefusedUntouched()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    const int newer = Schema::CurrentVersion() + 1;
    if (onPg()) {
        sql(QStringLiteral("update \"tallimo_meta\" set \"schema_version\"=%1, "
                           "\"program_version\"='9.9'")
                .arg(newer));
    } else {
        sql(QStringLiteral("pragma user_version=%1").arg(newer));
    }
    const QByteArray bytes = onPg() ? QByteArray() : digest(m_file);
    m_db.reset();
    TDbMan db(m_file);
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                db.Upgrade();
            else
                db.ListUsers();
            if (i == 0 || onPg())
                QFAIL("no error raised");
        } catch (const EDbTooNew &e) {
            QVERIFY2(e.text().contains(QStringLiteral("这个账本由更新版本的 Tallimo 建立")) &&
                         e.text().contains(QStringLiteral("请升级 Tallimo。")),
                     qPrintable(e.text()));
        }
    }
    QCOMPARE(storedVersion(m_file), newer);
    QCOMPARE(count(QStringLiteral("data")), 1);
    if (onPg()) {
        QCOMPARE(
            Raw(m_file).value(QStringLiteral("select \"program_version\" from \"tallimo_meta\"")),
            QStringLiteral("9.9"));
    } else {
        QCOMPARE(digest(m_file), bytes);
        QVERIFY(!QDir(TDbMan::BackupFolder(m_file)).exists());
    }
}

void TestDbClass::oldBackupIsImportedAndUpgraded()
{
    // A backup written by the first release (no version mark) restores on
    // either store and is brought up to the program's version on the way.
    const QString old = QDir(folder()).filePath(QStringLiteral("old.tlmdb"));
    QCOMPARE(Raw(old).exec(fixture(QStringLiteral("schema-v1.sql"))), QString());
    {
        TDbMan src(old);
        src.AddUser(QStringLiteral("Li"), QStringLiteral("1"));
        src.AddRecord(QStringLiteral("Li"), QStringLiteral("2011-04-12"), TypeExpense(),
                      QStringLiteral("Food"), Cents(QStringLiteral("3.10")), QStringLiteral("n"));
    }
    QCOMPARE(storedVersion(old), 0);
    QVERIFY(TDbMan::IsDataFile(old));
    Schema::AppendStepForTest(addProbe());
    if (onPg()) {
        // The server comes up to the new version at its next first connection.
        m_db = std::make_unique<TDbMan>(m_file);
    }
    m_db->ImportFrom(old);
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Li"));
    const TRowList rows = recs(
        query(QStringLiteral("Li"), QStringLiteral("2011-01-01"), QStringLiteral("2011-12-31")));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().mid(RecDate),
             (TRow{QStringLiteral("2011-04-12"), QStringLiteral("Food"), QStringLiteral(""),
                   QStringLiteral("3.10"), QStringLiteral("n")}));
    QCOMPARE(storedVersion(m_file), Schema::CurrentVersion());
    QCOMPARE(Raw(m_file).value(QStringLiteral("select \"note\" from \"probe\"")),
             QStringLiteral("added"));
    // Backups written now carry the version.
    const QString copy = QDir(folder()).filePath(QStringLiteral("new.tlmdb"));
    m_db->BackupTo(copy);
    QCOMPARE(storedVersion(copy), Schema::CurrentVersion());
    QVERIFY(TDbMan::IsDataFile(copy));
}

void TestDbClass::backupOfEveryLaterVersionImports_data()
{
    QTest::addColumn<int>("version");
    for (int v = 2; v < Schema::TemplateVersion(); ++v)
        QTest::addRow("version %d", v) << v;
}

void TestDbClass::backupOfEveryLaterVersionImports()
{
    // A backup of an older release after the first: the tables it had, its
    // stamp. It restores with its rows and the later tables empty.
    QFETCH(int, version);
    m_db->AddUser(QStringLiteral("Li"), QStringLiteral("1"));
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3.10"),
        QStringLiteral("n"));
    const QString old = QDir(folder()).filePath(QStringLiteral("older.tlmdb"));
    m_db->BackupTo(old);
    const QStringList kept = Schema::TableNames(version);
    for (const TTableDef &t : Schema::Tables()) {
        if (!kept.contains(QLatin1String(t.Name)))
            sql2(old, QStringLiteral("drop table \"%1\"").arg(QLatin1String(t.Name)));
    }
    sql2(old, QStringLiteral("pragma user_version=%1").arg(version));
    QCOMPARE(storedVersion(old), version);

    m_db->AddUser(QStringLiteral("Wang"), QStringLiteral("2"));
    m_db->ImportFrom(old);
    QCOMPARE(m_db->ListUsers(), QStringLiteral("Li"));
    QCOMPARE(recs(query(QStringLiteral("Li"), QStringLiteral("2011-01-01"),
                        QStringLiteral("2011-12-31")))
                 .size(),
             1);
    QCOMPARE(storedVersion(m_file), Schema::CurrentVersion());
    for (const TTableDef &t : Schema::Tables()) {
        if (!kept.contains(QLatin1String(t.Name)))
            QCOMPARE(count(QLatin1String(t.Name)), 0);
    }
}

void TestDbClass::newerBackupIsRefused()
{
    add(QStringLiteral("2011-04-12"), TypeExpense(), QStringLiteral("Food"), QStringLiteral("3"));
    const QString newer = QDir(folder()).filePath(QStringLiteral("newer.tlmdb"));
    QVERIFY(QFile::copy(Placement::TemplateFile(), newer));
    QFile(newer).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(
        Raw(newer).exec(QStringLiteral("pragma user_version=%1").arg(Schema::CurrentVersion() + 1)),
        QString());
    try {
        m_db->ImportFrom(newer);
        QFAIL("no error raised");
    } catch (const EDbTooNew &e) {
        QVERIFY2(e.text().contains(QStringLiteral("请升级 Tallimo。")), qPrintable(e.text()));
        QVERIFY(e.text().contains(QStringLiteral("newer.tlmdb")));
    }
    QCOMPARE(count(QStringLiteral("data")), 1);
    if (!onPg())
        QVERIFY(!QDir(TDbMan::BackupFolder(m_file)).exists());
    // A file another program marked as its own is no ledger, whatever its tables.
    QCOMPARE(Raw(newer).exec(QStringLiteral("pragma user_version=0; pragma application_id=7")),
             QString());
    QVERIFY(!TDbMan::IsDataFile(newer));
    QVERIFY_THROWS_EXCEPTION(EDbError, m_db->ImportFrom(newer));
}

void TestDbClass::secondComputerWaitsForTheUpgrade()
{
    if (!onPg())
        QSKIP("a server matter");
    // While one computer upgrades (here: holds the upgrade's lock), another
    // one connecting waits and then says the ledger is busy; nothing half-made.
    const QString location = makeFirstReleaseLedger();
    Schema::AppendStepForTest(addProbe());
    Raw other(location);
    QCOMPARE(other.exec(QStringLiteral("begin; select pg_advisory_xact_lock(7340512)")), QString());
    TDbMan::SetBusyTimeout(300);
    {
        TDbMan db(location);
        QVERIFY_THROWS_EXCEPTION(EDbBusy, db.ListUsers());
    }
    QCOMPARE(storedVersion(location), 0);
    QCOMPARE(other.exec(QStringLiteral("commit")), QString());
    TDbMan db(location);
    QCOMPARE(db.ListUsers(), QString());
    QCOMPARE(storedVersion(location), Schema::CurrentVersion());
}

QTEST_GUILESS_MAIN(TestDbClass)
#include "tst_DbClass.moc"

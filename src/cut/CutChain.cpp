#include "cut/CutChain.h"

#include "core/FileNames.h"
#include "core/Texts.h"
#include "cut/OggFileScan.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int HeaderBytes = 27;
// A large file's pages are walked in up to four equal parts at once, each at least this large.
constexpr std::int64_t WalkPartBytes = 32 * 1024 * 1024;
constexpr std::int64_t MaxWalkParts = 4;
constexpr int MaxHeaderBytes = HeaderBytes + 255;

std::uint32_t readLe32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Reads the pages' headers one after the other; where a header is not where the previous page ends (damage),
// libogg's sync finds the next page.
class PageWalk {
public:
    struct Page {
        std::int64_t offset = 0;
        std::int64_t length = 0;
        int serial = 0;
        bool bos = false;
    };

    bool open(const QString &path)
    {
        if (!openForReading(m_file, path).isEmpty())
            return false;
        m_size = m_file.size();
        QString error;
        return m_sync.open(path, &error);
    }

    // The next page from the walk's position on; nothing at the end or on a read failure (failed()).
    std::optional<Page> next()
    {
        while (m_position < m_size) {
            if (const std::optional<Page> page = headerAt(m_position)) {
                m_position = page->offset + page->length;
                return page;
            }
            // Not a page where one should begin: the next one the sync accepts (its checksum checked).
            m_sync.seek(m_position + 1);
            ogg_page page;
            std::int64_t offset = 0;
            OggFilePages::Result r;
            while ((r = m_sync.next(&page, &offset)) == OggFilePages::Result::Skipped) {
            }
            if (r != OggFilePages::Result::Page) {
                m_failed = r == OggFilePages::Result::Error;
                return std::nullopt;
            }
            m_position = offset + page.header_len + page.body_len;
            return Page{offset, page.header_len + page.body_len, ogg_page_serialno(&page), ogg_page_bos(&page) != 0};
        }
        return std::nullopt;
    }

    bool failed() const { return m_failed; }

    // Walks on from `offset`, which must be where a page begins.
    void startAt(std::int64_t offset) { m_position = offset; }
    // Where the first page the sync accepts at or after `offset` begins: NoPage when there is none; -1 when the
    // file cannot be read (failed()).
    std::int64_t firstPageAt(std::int64_t offset)
    {
        m_sync.seek(offset);
        ogg_page page;
        std::int64_t at = 0;
        OggFilePages::Result r;
        while ((r = m_sync.next(&page, &at)) == OggFilePages::Result::Skipped) {
        }
        if (r == OggFilePages::Result::Page)
            return at;
        m_failed = r == OggFilePages::Result::Error;
        return m_failed ? -1 : NoPage;
    }
    static constexpr std::int64_t NoPage = std::numeric_limits<std::int64_t>::max();

private:
    // A page's header at `offset`; a BOS page, which decides where links begin, only when its checksum holds.
    std::optional<Page> headerAt(std::int64_t offset)
    {
        std::int64_t got = 0;
        const unsigned char *header = headerBytes(offset, &got);
        if (got < HeaderBytes || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
            return std::nullopt;
        const int segments = header[26];
        if (got < HeaderBytes + segments)
            return std::nullopt;
        std::int64_t body = 0;
        for (int i = 0; i < segments; ++i)
            body += header[HeaderBytes + i];
        Page page{offset, HeaderBytes + segments + body, int(readLe32(header + 14)), (header[5] & 0x02) != 0};
        if (offset + page.length > m_size)
            return std::nullopt;
        m_meanLength += (page.length - m_meanLength) / 8;
        if (page.bos && !checksumHolds(page))
            return std::nullopt;
        return page;
    }

    // The bytes of a header at `offset` (up to the largest a header can be, fewer at the file's end): from the
    // window read last when they lie in it, else read. Where pages are small (sound) the window takes the next
    // several pages in one read; where they are large (pictures) only the next header is read.
    const unsigned char *headerBytes(std::int64_t offset, std::int64_t *got)
    {
        const std::int64_t windowEnd = m_windowAt + std::int64_t(m_windowBytes);
        const std::int64_t wanted = std::min<std::int64_t>(MaxHeaderBytes, m_size - offset);
        if (m_windowAt < 0 || offset < m_windowAt || offset + wanted > windowEnd) {
            const std::int64_t read = std::min<std::int64_t>(m_meanLength < SmallPageBytes ? WindowBytes : MaxHeaderBytes,
                                                             m_size - offset);
            m_window.resize(std::size_t(std::max<std::int64_t>(read, 0)));
            const ssize_t n = ::pread(m_file.handle(), m_window.data(), m_window.size(), off_t(offset));
            m_windowAt = offset;
            m_windowBytes = n > 0 ? std::size_t(n) : 0;
            if (n < 0) {
                m_windowAt = -1;
                *got = -1;
                return nullptr;
            }
        }
        *got = std::min<std::int64_t>(MaxHeaderBytes, m_windowAt + std::int64_t(m_windowBytes) - offset);
        return m_window.data() + (offset - m_windowAt);
    }

    bool checksumHolds(const Page &page)
    {
        m_sync.seek(page.offset);
        ogg_page whole;
        std::int64_t offset = 0;
        return m_sync.next(&whole, &offset) == OggFilePages::Result::Page && offset == page.offset;
    }

    static constexpr std::int64_t SmallPageBytes = 8 * 1024;
    static constexpr std::int64_t WindowBytes = 64 * 1024;

    QFile m_file;
    OggFilePages m_sync;
    std::int64_t m_size = 0;
    std::vector<unsigned char> m_window;
    std::int64_t m_windowAt = -1;
    std::size_t m_windowBytes = 0;
    std::int64_t m_meanLength = 0; // of the pages walked lately
    std::int64_t m_position = 0;
    bool m_failed = false;
};

std::vector<OggLink> oneLink(std::int64_t size)
{
    OggLink link;
    link.end = size;
    return {link};
}

std::int64_t sizeOf(const QString &file)
{
    return std::max<qint64>(fileSizeBytes(file), 0);
}

// A file as it is now: a change of its bytes changes its size, its modification or its change time.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    explicit FileIdentity(const struct stat &st)
        : device(st.st_dev)
        , inode(st.st_ino)
        , size(st.st_size)
        , modified(st.st_mtim)
        , changed(st.st_ctim)
    {
    }
    bool operator==(const FileIdentity &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
            && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The links of the last few files walked: a batch cuts one input many times over (the tracks of a cue sheet,
// a split), and the walk reads the header of every page. Workers of a batch walk at the same time.
class LinkMemo {
public:
    std::optional<std::vector<OggLink>> find(const FileIdentity &file)
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[identity, links] : m_entries)
            if (identity == file)
                return links;
        return std::nullopt;
    }
    void keep(const FileIdentity &file, const std::vector<OggLink> &links)
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.size() == Size)
            m_entries.pop_front();
        m_entries.emplace_back(file, links);
    }

private:
    static constexpr std::size_t Size = 8;
    std::mutex m_mutex;
    std::deque<std::pair<FileIdentity, std::vector<OggLink>>> m_entries;
};

LinkMemo &linkMemo()
{
    static LinkMemo memo;
    return memo;
}

// The pages a walk from `from` (where a page begins, or where to look for the first page) finds before the first
// page that starts at or after `to`; `stop` is where that page begins (NoPage when the walk ended first).
struct WalkedPart {
    std::vector<PageWalk::Page> pages;
    std::int64_t start = 0;
    std::int64_t stop = PageWalk::NoPage;
    bool failed = false; // not opened, or a read failed
};

WalkedPart walkPart(const QString &file, std::int64_t from, bool findStart, std::int64_t to)
{
    WalkedPart part;
    PageWalk walk;
    if (!walk.open(file)) {
        part.failed = true;
        return part;
    }
    part.start = findStart ? walk.firstPageAt(from) : from;
    if (part.start < 0) {
        part.failed = true;
        return part;
    }
    if (part.start == PageWalk::NoPage)
        return part;
    walk.startAt(part.start);
    while (const std::optional<PageWalk::Page> page = walk.next()) {
        if (page->offset >= to) {
            part.stop = page->offset;
            return part;
        }
        part.pages.push_back(*page);
    }
    part.failed = walk.failed();
    return part;
}

// Every page of the walk, in order, the file's parts walked at the same time: each part after the first starts
// at the first page the sync finds in it, and is taken where the walk through the part before stops right
// there (the walk from a page on depends on nothing before it); where it does not (the sync found a page stored
// inside a packet, say), the walk goes on through that part from where it stopped. `failed`: a read failed, and
// the pages end before it.
std::vector<PageWalk::Page> walkPages(const QString &file, std::int64_t size, std::int64_t partBytes, bool *failed)
{
    const std::int64_t count = std::clamp<std::int64_t>(size / std::max<std::int64_t>(partBytes, 1), 1, MaxWalkParts);
    std::vector<std::int64_t> bounds;
    for (std::int64_t k = 0; k <= count; ++k)
        bounds.push_back(k == count ? PageWalk::NoPage : k * (size / count));
    std::vector<WalkedPart> parts(static_cast<std::size_t>(count));
    {
        std::vector<std::thread> threads;
        for (std::size_t k = 1; k < parts.size(); ++k)
            threads.emplace_back([&, k] { parts[k] = walkPart(file, bounds[k], true, bounds[k + 1]); });
        parts[0] = walkPart(file, 0, false, bounds[1]);
        for (std::thread &thread : threads)
            thread.join();
    }
    std::vector<PageWalk::Page> pages;
    std::int64_t at = 0; // where the walk stands
    for (std::size_t k = 0; k < parts.size() && at != PageWalk::NoPage; ++k) {
        WalkedPart part = k == 0 || parts[k].start == at ? std::move(parts[k]) : walkPart(file, at, false, bounds[k + 1]);
        pages.insert(pages.end(), part.pages.begin(), part.pages.end());
        if (part.failed) {
            *failed = true;
            break;
        }
        at = part.stop;
    }
    return pages;
}

// The links the pages tell; one link [0, size) when a read failed before their end.
std::optional<std::vector<OggLink>> linksOfPages(const std::vector<PageWalk::Page> &pages, std::int64_t size,
                                                 bool failed, QString *error)
{
    std::vector<OggLink> links;
    std::set<int> earlier; // the serials of the links before the current one
    bool inData = false;
    for (const PageWalk::Page *page = pages.data(); page != pages.data() + pages.size(); ++page) {
        if (page->bos) {
            if (links.empty() || inData) {
                if (!links.empty()) {
                    links.back().end = page->offset;
                    earlier.insert(links.back().serials.begin(), links.back().serials.end());
                }
                links.emplace_back();
                links.back().begin = page->offset;
                inData = false;
            }
            if (earlier.count(page->serial)) {
                *error = Texts::chainReusesSerial(page->serial, int(links.size()));
                return std::nullopt;
            }
            std::vector<int> &serials = links.back().serials;
            if (std::find(serials.begin(), serials.end(), page->serial) == serials.end())
                serials.push_back(page->serial);
            continue;
        }
        if (links.empty())
            return oneLink(size); // no BOS page first: no Ogg file the walk can tell links of
        inData = true;
    }
    if (failed || links.size() < 2)
        return oneLink(size);
    links.back().end = size;
    return links;
}

} // namespace

std::optional<std::vector<OggLink>> walkOggLinks(const QString &file, QString *error, std::int64_t partBytes)
{
    const std::int64_t size = sizeOf(file);
    bool failed = false;
    const std::vector<PageWalk::Page> pages = walkPages(file, size, partBytes, &failed);
    return linksOfPages(pages, size, failed, error);
}

std::optional<std::vector<OggLink>> findOggLinks(const QString &file, QString *error)
{
    // Only a file that can be read at any offset is walked: opening a FIFO would wait for a writer, and the
    // cut refuses it anyway, with the same words.
    struct stat st {};
    const bool known = ::stat(fileNameBytes(file).constData(), &st) == 0;
    if (known && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode))
            return oneLink(sizeOf(file));
        *error = Texts::inputNotSeekable(file);
        return std::nullopt;
    }
    if (!known)
        return walkOggLinks(file, error, WalkPartBytes);
    const FileIdentity identity(st);
    if (auto links = linkMemo().find(identity))
        return links;
    // A change made from now on gives the file a later change time than one made before the clock's current
    // tick; a file changed within this tick is walked again next time.
    timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const bool settled = st.st_ctim.tv_sec < now.tv_sec
        || (st.st_ctim.tv_sec == now.tv_sec && st.st_ctim.tv_nsec < now.tv_nsec);
    std::optional<std::vector<OggLink>> links = walkOggLinks(file, error, WalkPartBytes);
    struct stat after {};
    if (links && settled && ::stat(fileNameBytes(file).constData(), &after) == 0 && FileIdentity(after) == identity)
        linkMemo().keep(identity, *links);
    return links;
}

bool timeOggLinks(const QString &file, std::vector<OggLink> &links, QString *error)
{
    OggFilePages pages;
    if (!pages.open(file, error))
        return false;
    REFERENCE_TIME start = 0;
    for (OggLink &link : links) {
        pages.setWindow(link.begin, link.end);
        const std::optional<ScannedFile> scanned = scanOggFile(pages, error);
        if (!scanned)
            return false;
        link.start = start;
        link.duration = scanned->duration;
        if (link.serials.empty())
            for (const ScannedStream &s : scanned->streams)
                link.serials.push_back(s.format->serial);
        link.picture = std::any_of(scanned->streams.begin(), scanned->streams.end(), [](const ScannedStream &s) {
            return s.format->row && s.format->row->role == StreamRole::Picture;
        });
        start += link.duration;
    }
    return true;
}

std::vector<CutPiece> planCutPieces(const std::vector<OggLink> &links, const std::vector<CutTimeRange> &ranges)
{
    std::vector<CutPiece> pieces;
    std::set<int> taken;
    for (const CutTimeRange &range : ranges) {
        for (std::size_t k = 0; k < links.size(); ++k) {
            const OggLink &link = links[k];
            const bool last = k + 1 == links.size();
            const REFERENCE_TIME linkEnd = link.start + link.duration;
            // The last link takes what lies beyond the file's end, so that a range there is still refused
            // (or cut) by the cut itself.
            if (range.end <= link.start || (!last && range.start >= linkEnd))
                continue;
            CutPiece piece;
            piece.link = k;
            piece.windowBegin = link.begin;
            piece.windowEnd = link.end;
            piece.start = std::max<REFERENCE_TIME>(0, range.start - link.start);
            piece.end = range.end - link.start;
            piece.length = std::max<REFERENCE_TIME>(0, std::min(piece.end, link.duration) - piece.start);
            for (const int serial : link.serials) {
                if (!taken.count(serial)) {
                    taken.insert(serial);
                    continue;
                }
                // Derived from the serial and the piece's number, so that the same cut writes the same file;
                // stepped on while another stream of the output has it.
                auto candidate = std::uint32_t(serial) + std::uint32_t(pieces.size()) * 0x9E3779B9u;
                while (taken.count(int(candidate)))
                    ++candidate;
                taken.insert(int(candidate));
                piece.serials[serial] = int(candidate);
            }
            pieces.push_back(piece);
        }
    }
    return pieces;
}

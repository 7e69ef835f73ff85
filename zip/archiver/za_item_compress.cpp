/*
 * Writes one item's data into the archive, either stored or deflated and optionally
 * ZipCrypto-encrypted, then fills in its sizes, CRC and Zip64 fields. Deflater wraps one zlib
 * stream whose per-block output is trimmed down to raw deflate data. CompressItemData reads the
 * source in bufferSize blocks and reports progress through progressStep, whose event handlers can
 * set cancel_. With a password, the source is read twice, once for the CRC that the encryption
 * header needs and once for the data, and the two CRCs must agree. raiseSourceChanged and
 * raiseSourceUnread turn short or changed reads into zeCompressedSize exceptions.
 */
#include <cerrno>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "zip/archiver/za_archiver_impl.h"
#include "zip/za_archiver.h"
#include "zip/format/za_compression_tables.h"
#include "zip/format/za_crc32.h"
#include "zip/format/za_crypt.h"
#include "zip/za_except.h"
#include "platform/core/format.h"

namespace zip {

namespace {

// The zlib stream lives for one call and is ended on every way out.
class Deflater {
 public:
  explicit Deflater(int level) {
    // Window bits 15 produce zlib-wrapped output, which is why CompressItemData strips the wrapper
    // afterwards.
    if (deflateInit2(&zs_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw EZCompressionError();
    live_ = true;
  }
  ~Deflater() {
    if (live_) deflateEnd(&zs_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // One block through deflate with the given flush; the whole output.
  std::vector<uint8_t> Run(const uint8_t* in, size_t n, int flush) {
    // The first guess is the input plus 10% plus 12, rounded up to 256 bytes. For example, 1000
    // input bytes give 1112, rounded up to 1280.
    std::vector<uint8_t> out(((n + n / 10 + 12) + 255) / 256 * 256);
    zs_.next_in = const_cast<uint8_t*>(in);
    zs_.avail_in = static_cast<uInt>(n);
    size_t used = 0;
    for (;;) {
      zs_.next_out = out.data() + used;
      zs_.avail_out = static_cast<uInt>(out.size() - used);
      const int r = deflate(&zs_, flush);
      if (r == Z_STREAM_ERROR) throw EZCompressionError();
      used = out.size() - zs_.avail_out;
      // Deflate is done when the stream ends, or when all input is consumed and output room is
      // left. Otherwise the buffer grows by 64 KiB and deflate resumes at used.
      if (r == Z_STREAM_END || (zs_.avail_out > 0 && zs_.avail_in == 0)) break;
      out.resize(out.size() + 0x10000);
    }
    out.resize(used);
    return out;
  }
  void End() {
    // live_ is cleared first so the destructor never calls deflateEnd a second time, even if this
    // throws.
    live_ = false;
    if (deflateEnd(&zs_) != Z_OK) throw EZCompressionError();
  }

 private:
  z_stream zs_{};
  bool live_ = false;
};

}  // namespace

bool TZABaseArchiver::Impl::CompressItemData(platform::TStream& source, platform::TStream& archive, TDirItem& item) {
  source.SetPosition(0);
  const int64_t size = source.Size();
  int64_t done = 0;
  uint64_t compressed = 0;
  uint32_t crc = kCrcSeed;
  const uint8_t mode = item.CompressionMode;
  const int64_t bufferSize = BufferSizeForCompressionMode(mode);
  const bool encrypted = !item.Extras().Password.empty();
  const bool deflated = item.Method == kMethodDeflated;
  platform::TStream* out = &archive;
  int readError = 0;
  cancel_ = false;

  std::unique_ptr<Deflater> deflater;
  // The level is capped at 9, while the full mode still chooses the buffer size.
  if (deflated) deflater = std::make_unique<Deflater>(std::min<int>(mode, 9));
  // The block is at least 1 byte, so an empty source still gets a valid buffer, and at most
  // bufferSize.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(bufferSize, std::max<int64_t>(size, 1))));
  TZipCryptKeys keys;
  // The encryption header carries the CRC before the data: it is taken over
  // the bytes that will be stored, not over what a writer has appended since.
  uint32_t pre = kCrcSeed;
  if (encrypted) {
    for (int64_t left = size; left > 0;) {
      const int64_t n = source.Read(block.data(), std::min<int64_t>(static_cast<int64_t>(block.size()), left));
      if (n <= 0) break;
      pre = UpdateCRC32(pre, block.data(), n);
      left -= n;
    }
    const TZAEncryptionHeader header = ZipCryptMakeHeader(item.Extras().Password, ~pre, keys);
    errno = 0;
    if (WriteToVolumes(header.data(), kEncryptionHeaderSize, nullptr, -1, volumeInfo_, out) < kEncryptionHeaderSize)
      raiseWriteFailed();
    compressed += kEncryptionHeaderSize;
    source.SetPosition(0);
  }
  while (done < size) {
    progressStep(item.FileName, static_cast<double>(done), static_cast<double>(size),
                 static_cast<TZAProcessOperation>(item.PendingOperation));
    if (cancel_) break;
    const int64_t n = std::min<int64_t>(bufferSize, size - done);
    errno = 0;
    // A short read stops the loop and keeps errno, so the failure can be reported after the loop.
    if (source.Read(block.data(), n) != n) {
      readError = errno;
      break;
    }
    crc = UpdateCRC32(crc, block.data(), n);
    const bool last = done + n >= size;
    std::vector<uint8_t> output;
    if (deflated) {
      // Every block but the last is sync-flushed; only the last uses Z_FINISH. The two-byte zlib
      // header appears in the first block's output and the four-byte trailer in the last, and a
      // one-block file has both in the same output.
      output = deflater->Run(block.data(), static_cast<size_t>(n), last ? Z_FINISH : Z_SYNC_FLUSH);
      // The archive holds raw deflate data: zlib's header and Adler-32 trailer go.
      if (done == 0) output.erase(output.begin(), output.begin() + std::min<size_t>(2, output.size()));
      if (last) output.resize(output.size() >= 4 ? output.size() - 4 : 0);
    } else {
      output.assign(block.begin(), block.begin() + n);
    }
    // The keys carry over from block to block, so blocks must be encrypted in order.
    if (encrypted) ZipCryptEncryptBuffer(static_cast<int64_t>(output.size()), 0, output.data(), keys);
    done += n;
    const int64_t len = static_cast<int64_t>(output.size());
    // A write that falls short is a write failure, not a short source.
    errno = 0;
    if (WriteToVolumes(output.data(), len, nullptr, -1, volumeInfo_, out) < len) raiseWriteFailed();
    compressed += static_cast<uint64_t>(len);
  }
  // After a short read, zlib's complaint about the unfinished
  // stream would hide the sizes that zeCompressedSize reports.
  if (deflater && done == size) deflater->End();

  // A cancel returns false without raising. A failed read reports its errno, and otherwise the
  // source turned out shorter than its size.
  if (done != size) {
    if (cancel_) return false;
    if (readError != 0) raiseSourceUnread(item, readError);
    raiseSourceChanged(item, platform::Format("%d bytes when its reading began, only %d could be read",
                                              {static_cast<long long>(size), static_cast<long long>(done)}));
  }
  // Bytes changed in place between the two reads: the header's check would lie.
  if (encrypted && crc != pre) raiseSourceChanged(item, "its bytes differ between two readings");
  const bool always = a_.Zip64Mode == zmAlways;
  // kMarker32 in a 32-bit field means the real value sits in the Zip64 extra field; zmAlways
  // forces this for every item.
  if (compressed >= kMarker32 || always) {
    item.HasZip64 = true;
    item.CompressedSize = kMarker32;
    item.EditZip64().CompressedSize = compressed;
  } else {
    item.CompressedSize = static_cast<uint32_t>(compressed);
  }
  if (static_cast<uint64_t>(size) >= kMarker32 || always) {
    item.HasZip64 = true;
    item.UncompressedSize = kMarker32;
    item.EditZip64().UncompressedSize = static_cast<uint64_t>(size);
  } else {
    item.UncompressedSize = static_cast<uint32_t>(size);
  }
  // The running CRC is kept inverted during updates; its complement is the stored value.
  item.Crc = ~crc;
  if (item.HasZip64 && a_.Zip64Mode == zmDisabled)
    throw EZAException::CreateFmt(zeZip64OffCompressed, a_.Name, {item.FileName});
  // An empty source has written no data bytes, so it is recorded as stored.
  if (size == 0) item.Method = kMethodStored;
  return true;
}

// Falls back to the entry name when the item has no source file name.
void TZABaseArchiver::Impl::raiseSourceChanged(const TDirItem& item, const std::string& what) const {
  const std::string& source = item.Extras().SourceFileName;
  throw EZAException::WithText(zeCompressedSize, a_.Name,
                               platform::Format("File \"%s\" changed while it was read: %s",
                                                {source.empty() ? item.FileName : source, what}));
}

void TZABaseArchiver::Impl::raiseSourceUnread(const TDirItem& item, int reason) const {
  const std::string& source = item.Extras().SourceFileName;
  throw EZAException::WithText(zeCompressedSize, a_.Name,
                               platform::Format("File \"%s\" could not be read whole: %s",
                                                {source.empty() ? item.FileName : source, std::strerror(reason)}));
}

void TZABaseArchiver::Impl::progressStep(const std::string& fileName, double done, double total,
                                         TZAProcessOperation operation) {
  if (!progressEnabled_) return;
  // The overall figure counts finished items plus this one's fraction. For example, 2 items done
  // of 4 with this one half read gives (0.5 + 2) / 4 * 100 = 62.5.
  const double fraction = total > 0 ? done / total : 0;
  a_.DoOnFileProgress(fileName, fraction * 100.0, operation, ppProcess, cancel_);
  // Once the file event cancels, no overall event is sent.
  if (cancel_) return;
  const double batch = selectedCount_ > 0 ? selectedCount_ : 1;
  a_.DoOnOverallProgress((fraction + itemsDone_) / batch * 100.0, operation, ppProcess, cancel_);
}

}  // namespace zip

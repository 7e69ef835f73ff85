#pragma once
// Enumerations of the archiver and the signatures of its events.
#include <cstdint>
#include <functional>
#include <string>

namespace zip {

class TZABaseArchiver;

enum TZASpanningMode : uint8_t { smNone, smSpanning, smSplitting };
enum TZACompressionLevel : uint8_t { clNone, clFastest, clNormal, clMax };
enum TZip64Mode : uint8_t { zmDisabled, zmAuto, zmAlways };
enum TZAProcessOperation : uint8_t {
  poAdd,
  poMove,
  poDelete,
  poUpdate,
  poExtract,
  poTest,
  poRename,
  poChangeAttr,
  poChangeComment,
  poMakeSFX
};
enum TZAProgressPhase : uint8_t { ppStart, ppProcess, ppEnd };
enum TZAAction : uint8_t { fxaRetry, fxaIgnore, fxaAbort };

// The file open modes of OpenArchive: the class library's open and share flags.
// Reading; other programs may read the archive, not write it.
inline constexpr uint16_t kOpenReadDenyWrite = 0x20;
// Reading and writing; other programs may read the archive, not write it.
inline constexpr uint16_t kOpenReadWriteDenyWrite = 0x22;
// Reading; other programs may read and write the archive.
inline constexpr uint16_t kOpenReadDenyNone = 0x40;
// The file open mode that creates a new archive.
inline constexpr uint16_t kCreateMode = 0xFFFF;

// The attribute bits of an entry (the low byte of its external attributes)
// and of the attribute set a search is given.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrVolume = 0x08;
inline constexpr uint32_t kAttrFolder = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
// The attribute set of a search that every entry passes, whatever its attributes.
inline constexpr int32_t kAttrAnyFile = 0x28BF;

using TZAFileProgressEvent = std::function<void(TZABaseArchiver* sender, const std::string& fileName, double progress,
                                                TZAProcessOperation operation, TZAProgressPhase phase, bool& cancel)>;
using TZAProgressEvent = std::function<void(TZABaseArchiver* sender, double progress, TZAProcessOperation operation,
                                            TZAProgressPhase phase, bool& cancel)>;
using TZACopyTempFileProgressEvent =
    std::function<void(TZABaseArchiver* sender, double progress, TZAProgressPhase phase, bool& cancel)>;
using TZAConfirmOverwriteEvent = std::function<void(TZABaseArchiver* sender, const std::string& sourceFileName,
                                                    std::string& destFileName, bool& confirm)>;
using TZAConfirmProcessFileEvent = std::function<void(TZABaseArchiver* sender, const std::string& fileName,
                                                      TZAProcessOperation operation, bool& confirm)>;
using TZANotifyEvent = std::function<void(TZABaseArchiver* sender)>;
using TZAOnPasswordEvent =
    std::function<void(TZABaseArchiver* sender, const std::string& fileName, std::string& newPassword, bool& skipFile)>;
using TZAProcessFileFailureEvent =
    std::function<void(TZABaseArchiver* sender, const std::string& fileName, TZAProcessOperation operation,
                       int32_t nativeError, int32_t errorCode, const std::string& errorMessage, TZAAction& action)>;
using TZAOnRequestBlankVolumeEvent =
    std::function<void(TZABaseArchiver* sender, int32_t volumeNumber, std::string& volumeFileName, bool& cancel)>;
using TZAOnRequestFirstVolumeEvent =
    std::function<void(TZABaseArchiver* sender, std::string& volumeFileName, bool& cancel)>;
using TZAOnRequestLastVolumeEvent = TZAOnRequestFirstVolumeEvent;
using TZAOnRequestMiddleVolumeEvent = TZAOnRequestBlankVolumeEvent;
using TZAOnDiskFullEvent =
    std::function<void(TZABaseArchiver* sender, int32_t volumeNumber, const std::string& volumeFileName, bool& cancel)>;
using TZAOnProcessVolumeFailureEvent = std::function<void(TZABaseArchiver* sender, int32_t volumeNumber)>;
using TZAOnStoreFileEvent = std::function<void(TZABaseArchiver* sender, std::string& fileName, uint32_t& fileAttr,
                                               std::string& comment, const std::string& originalFileName)>;
using TZAOnExtractFileEvent =
    std::function<void(TZABaseArchiver* sender, std::string& fileName, uint32_t& fileAttr, const std::string& comment)>;

}  // namespace zip

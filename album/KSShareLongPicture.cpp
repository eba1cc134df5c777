/*
 * Draws frames and an optional label into one tall bitmap, and keeps an encoded copy of such a
 * picture on disk, named after a photo library item. mixedImageSize holds the height arithmetic
 * and mixImages steps down the canvas by the same numbers, so a change of spacing has to be made
 * in both. copyPath alone turns a library name into a path, and the methods that look for, read,
 * write or delete a copy go through it. keep is asynchronous: the copy's name is known only once
 * the library has saved the first frame and reported its asset.
 */
#include "album/KSShareLongPicture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "album/KSCarCameraLocalAlbumManager.h"
#include "foundation/JJLogFile.h"
#include "platform/Data.h"
#include "platform/Home.h"

using namespace platform;
namespace fs = std::filesystem;

Size KSShareLongPicture::mixedImageSize(const std::vector<Size>& frames, std::optional<Size> label) {
    // The 12 is the margin of 6 above plus 6 below. A frame also brings the 4.5 gap beneath it,
    // the last one included. Two 1280x720 frames come to 12 + 2 * (360 + 4.5) = 741, and a 640x100
    // label makes that 841.
    double height = 12;
    // A frame of zero width is passed over, which keeps the division defined.
    for (const auto& f : frames)
        if (f.width > 0) height += 640 * f.height / f.width + 4.5;
    if (label && label->width > 0) height += 640 * label->height / label->width;
    return {652, height};
}

PicturePtr KSShareLongPicture::mixImages(const std::vector<PicturePtr>& frames, PicturePtr label) {
    std::vector<Image> pictures;
    std::vector<Size> sizes;
    // Besides returning the bitmap, this appends its size to `sizes`, and only on success, so
    // `pictures` and `sizes` stay index for index alike. The size kept is the unrounded height;
    // the bitmap itself has whole rows, at least one.
    auto redraw = [&](const PicturePtr& p) -> std::optional<Image> {
        if (!p || p->bitmap().isEmpty()) return std::nullopt;
        const Size s = p->size();
        const double h = 640 * s.height / s.width;
        auto out = p->bitmap().resized(640, std::max(1, static_cast<int>(std::lround(h))));
        if (out) {
            out->setScale(1);
            sizes.push_back({640, h});
        }
        return out;
    };
    for (const auto& f : frames)
        if (auto r = redraw(f)) pictures.push_back(std::move(*r));
    if (pictures.empty()) return nullptr;
    std::optional<Size> labelSize;
    std::optional<Image> labelPicture = redraw(label);
    // redraw has pushed the label's size behind the frames' sizes. It is taken off again so that
    // mixedImageSize doesn't count the label as one more frame with a gap.
    if (labelPicture) {
        labelSize = sizes.back();
        sizes.pop_back();
    }
    const Size canvasSize = mixedImageSize(sizes, labelSize);
    // Rounded up so that a fraction of a row still has room: one 640x360 frame needs 376.5 and
    // gets 377 rows.
    Image canvas(652, static_cast<int>(std::ceil(canvasSize.height)), 1.0);
    canvas.fill({28, 28, 28, 255});
    auto draw = [&](const Image& picture, double y) {
        const int top = static_cast<int>(std::lround(y));
        for (int row = 0; row < picture.pixelHeight(); ++row) {
            const int cy = top + row;
            // Tops and heights are rounded separately, so a row could land outside the canvas; the
            // check guards the raw writes below. Columns need none, as 6 + 640 stays within 652.
            if (cy < 0 || cy >= canvas.pixelHeight()) continue;
            std::uint8_t* dst = canvas.bytes() + cy * canvas.stride() + 6 * 4;
            const std::uint8_t* src = picture.bytes() + row * picture.stride();
            for (int x = 0; x < picture.pixelWidth(); ++x, dst += 4, src += 4) {
                // Over the dark background.
                const int a = src[3];
                // Blends colour that isn't premultiplied by its alpha: a value of 200 at alpha 128
                // over 28 gives (200 * 128 + 28 * 127) / 255 = 114.
                for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + dst[c] * (255 - a)) / 255);
                dst[3] = 255;
            }
        }
    };
    double y = 6;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        draw(pictures[i], y);
        y += sizes[i].height + 4.5;
    }
    if (labelPicture) draw(*labelPicture, y);
    return Picture::make(std::move(canvas));
}

std::string KSShareLongPicture::copyPath(const std::string& libraryFileName) {
    // A name without a last part would name the folder itself, ".." the documents folder.
    const fs::path leaf = fs::path(libraryFileName).filename();
    if (leaf.empty() || leaf == "." || leaf == "..") return {};
    return (fs::path(Home::documents()) / kFolder / leaf).string();
}

bool KSShareLongPicture::hasCopy(const std::string& libraryFileName) {
    std::error_code ec;
    const std::string copy = copyPath(libraryFileName);
    // With the error code, a path that can't be examined counts as no copy instead of throwing.
    return !copy.empty() && fs::is_regular_file(copy, ec);
}

PicturePtr KSShareLongPicture::keptCopy(const std::string& libraryFileName) {
    if (!hasCopy(libraryFileName)) return nullptr;
    // A copy that exists but can't be decoded also gives null.
    auto image = Image::decodeFile(copyPath(libraryFileName));
    return image ? Picture::make(std::move(*image)) : nullptr;
}

void KSShareLongPicture::removeCopy(const std::string& libraryFileName) {
    std::error_code ec;
    if (hasCopy(libraryFileName)) fs::remove(copyPath(libraryFileName), ec);
}

void KSShareLongPicture::keep(PicturePtr firstFrame, PicturePtr picture, Kept kept) {
    if (!firstFrame || !picture) return;
    auto first = std::make_shared<const Image>(firstFrame->bitmap());
    KSCarCameraLocalAlbumManager::shareInstance().saveImageWithImage(
        first, [picture, kept](bool ok, const std::optional<Error>& error, const std::optional<PhotoAsset>& asset) {
            // Success without an asset is treated as failure, since the asset's file name is what
            // the copy is filed under.
            if (!ok || !asset) {
                const std::string text = "===>保存分享长图的第一张图片到系统相册失败";
                if (error)
                    JJLOGF("%s 失败原因:%s", text.c_str(), error->description.c_str());
                else
                    JJLOG(text);
                return;
            }
            JJLOG("保存分享长图的第一张图片到系统相册成功");
            const fs::path folder = fs::path(Home::documents()) / kFolder;
            const std::string name = copyPath(asset->fileName);
            if (name.empty()) {
                JJLOGF("分享长图没有可用的文件名: \"%s\"", asset->fileName.c_str());
                return;
            }
            std::error_code ec;
            // Clears whatever stands at the path before writing. Errors here and from creating the
            // folder aren't looked at; the folder check and the write's result decide.
            fs::remove_all(name, ec);
            fs::create_directories(folder, ec);
            if (!fs::is_directory(folder, ec)) return;
            const bool png = name.size() >= 3 && name.compare(name.size() - 3, 3, "PNG") == 0;
            const Data data = png ? picture->pngData() : picture->jpegData(1.0);
            if (data.size() == 0 || !writeFileAtomically(name, data)) return;
            // Reached only with the file in place, so the receiver can already read it through
            // keptCopy.
            if (kept) kept(*asset);
        });
}

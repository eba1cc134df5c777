#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/PhotoLibrary.h"
#include "platform/text/Color.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ViewController.h"

namespace platform {

class Button;
class ImagePickerController;
class ScrollView;

// What the picker hands over for the chosen item.
struct ImagePickerInfo {
    static constexpr const char* kMediaTypeImage = "public.image";
    std::string mediaType;                     // "public.image"
    PicturePtr originalImage;
    PicturePtr editedImage;                    // with editing allowed: the picture as chosen
    std::string referenceURL;                  // the library item's URL
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                          const ImagePickerInfo& info) = 0;
    // Default: dismiss the picker.
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

// The system's photo-library picker: a grid of the pictures in the phone's photo library
// (every album, each picture once); a tap on one hands it to the delegate, "Cancel" leaves.
// The presenter dismisses it. Main thread only; the library is read when the view loads.
class ImagePickerController : public ViewController {
public:
    enum class SourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

    SourceType sourceType = SourceType::PhotoLibrary;
    bool allowsEditing = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate;
    // The look of its bar, set before it is shown: a picture stretched over the bar (none: the
    // system's light bar) and the colour of the bar's title and button (none: the system tint).
    PicturePtr barBackgroundImage;
    std::optional<Color> barTintColor;

    void viewDidLoad() override;

    // The pictures offered, in the library's order (after the view loaded).
    const std::vector<PhotoAsset>& assets() const { return assets_; }
    // Chooses the item at that place as a tap would; false when there is none.
    bool pickAssetAt(std::size_t index);

private:
    void showAssets(std::vector<PhotoAsset> assets);

    std::vector<PhotoAsset> assets_;
    std::shared_ptr<ScrollView> grid_;
};

}  // namespace platform

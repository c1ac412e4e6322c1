// The image library's decoders for OpenEXR, JPEG XR and camera RAW pictures
// need big shared libraries of their own (OpenEXR, jxrlib, LibRaw with Little
// CMS). Loading them at every start would cost each conversion about a
// quarter of its time, for formats few conversions meet. When the library is
// linked in statically, the three registrations below take the place of its
// own: they describe each format exactly as the library does and hand the
// real work (recognising a file, loading, saving) to the library's shared
// build, loaded the first time such a file is met. Bitmaps are copied
// between the two builds, since neither may free the other's.

#include "source/deferred_decoders.h"

#if TSL5_DEFERRED_DECODERS

#include <FreeImage.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace tsl {

namespace {

// The calls a bitmap copy makes, on either build of the library.
#define TSL_BITMAP_CALLS(X)                                                                                   \
    X(GetImageType) X(GetWidth) X(GetHeight) X(GetBPP) X(GetRedMask) X(GetGreenMask) X(GetBlueMask)         \
    X(HasPixels) X(AllocateT) X(Unload) X(GetLine) X(GetScanLine) X(GetColorsUsed) X(GetPalette)             \
    X(GetTransparencyCount) X(GetTransparencyTable) X(SetTransparencyTable) X(IsTransparent) X(SetTransparent) \
    X(GetBackgroundColor) X(SetBackgroundColor) X(GetDotsPerMeterX) X(GetDotsPerMeterY) X(SetDotsPerMeterX)  \
    X(SetDotsPerMeterY) X(GetICCProfile) X(CreateICCProfile)

// The calls made on the shared build only.
#define TSL_SHARED_ONLY_CALLS(X)                                                                         \
    X(Initialise) X(DeInitialise) X(SetOutputMessage) X(GetFIFFromFormat) X(LoadFromHandle) X(SaveToHandle) \
    X(ValidateFromHandle) X(FIFSupportsExportBPP) X(FIFSupportsExportType) X(FIFSupportsICCProfiles)       \
    X(FIFSupportsNoPixels)

struct BitmapCalls {
#define TSL_CALL_FIELD(name) decltype(&FreeImage_##name) name;
    TSL_BITMAP_CALLS(TSL_CALL_FIELD)
};

const BitmapCalls linked_calls{
#define TSL_LINKED_CALL(name) &FreeImage_##name,
    TSL_BITMAP_CALLS(TSL_LINKED_CALL)};

// A bitmap of one build made again in the other: pixels, palette,
// transparency, background, resolution and colour profile (the profile's
// flags tell CMYK pictures apart). Metadata and thumbnails are not copied:
// a conversion reads neither.
FIBITMAP* copy_bitmap(const BitmapCalls& from, FIBITMAP* source, const BitmapCalls& to) {
    if (source == nullptr) return nullptr;
    FIBITMAP* copy = to.AllocateT(from.GetImageType(source), static_cast<int>(from.GetWidth(source)),
                                  static_cast<int>(from.GetHeight(source)), static_cast<int>(from.GetBPP(source)),
                                  from.GetRedMask(source), from.GetGreenMask(source), from.GetBlueMask(source));
    if (copy == nullptr) return nullptr;
    if (from.HasPixels(source)) {
        const unsigned line = from.GetLine(source) < to.GetLine(copy) ? from.GetLine(source) : to.GetLine(copy);
        for (int y = 0; y < static_cast<int>(from.GetHeight(source)); ++y) {
            std::memcpy(to.GetScanLine(copy, y), from.GetScanLine(source, y), line);
        }
    }
    const unsigned colours = from.GetColorsUsed(source);
    if (colours > 0 && from.GetPalette(source) != nullptr && to.GetPalette(copy) != nullptr) {
        std::memcpy(to.GetPalette(copy), from.GetPalette(source), colours * sizeof(RGBQUAD));
    }
    const unsigned transparent_entries = from.GetTransparencyCount(source);
    if (transparent_entries > 0) {
        to.SetTransparencyTable(copy, from.GetTransparencyTable(source), static_cast<int>(transparent_entries));
    }
    to.SetTransparent(copy, from.IsTransparent(source));
    RGBQUAD background{};
    if (from.GetBackgroundColor(source, &background)) to.SetBackgroundColor(copy, &background);
    to.SetDotsPerMeterX(copy, from.GetDotsPerMeterX(source));
    to.SetDotsPerMeterY(copy, from.GetDotsPerMeterY(source));
    const FIICCPROFILE* profile = from.GetICCProfile(source);
    if (profile != nullptr) {
        FIICCPROFILE* copied = profile->size > 0 && profile->data != nullptr
                                   ? to.CreateICCProfile(copy, profile->data, static_cast<long>(profile->size))
                                   : to.GetICCProfile(copy);
        if (copied != nullptr) copied->flags = profile->flags;
    }
    return copy;
}

constexpr const char* shared_build_name = "libfreeimage.so.3";

// The library's shared build, opened on first use and initialised once for
// the rest of the process; its messages go out through the linked build's.
class SharedBuild {
public:
    static SharedBuild& instance() {
        static SharedBuild build;
        return build;
    }

    bool ready() const { return ready_; }
    const char* failure() const { return failure_.c_str(); }

    BitmapCalls bitmap;
#define TSL_SHARED_FIELD(name) decltype(&FreeImage_##name) name = nullptr;
    TSL_SHARED_ONLY_CALLS(TSL_SHARED_FIELD)

private:
    SharedBuild() {
        handle_ = ::dlopen(shared_build_name, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* reason = ::dlerror();
            failure_ = reason != nullptr ? reason : "not found";
            return;
        }
        bool found = true;
        auto find = [&](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(handle_, name));
            found = found && call != nullptr;
        };
#define TSL_FIND_BITMAP_CALL(name) find(bitmap.name, "FreeImage_" #name);
#define TSL_FIND_SHARED_CALL(name) find(name, "FreeImage_" #name);
        TSL_BITMAP_CALLS(TSL_FIND_BITMAP_CALL)
        TSL_SHARED_ONLY_CALLS(TSL_FIND_SHARED_CALL)
        if (!found) {
            failure_ = "a library call is missing";
            return;
        }
        Initialise(TRUE);
        SetOutputMessage(pass_message_on);
        ready_ = true;
    }
    ~SharedBuild() {
        if (ready_) DeInitialise();
    }

    static void pass_message_on(FREE_IMAGE_FORMAT format, const char* message) {
        FreeImage_OutputMessageProc(format, "%s", message);
    }

    void* handle_ = nullptr;
    bool ready_ = false;
    std::string failure_;  // why it cannot be used
};

// The shared build with its number for the format, or nullptr after a
// message saying why it cannot be used.
SharedBuild* shared_build_for(const char* format_name, int& shared_format) {
    SharedBuild& build = SharedBuild::instance();
    if (!build.ready()) {
        FreeImage_OutputMessageProc(FreeImage_GetFIFFromFormat(format_name), "cannot load %s: %s", shared_build_name,
                                    build.failure());
        return nullptr;
    }
    shared_format = build.GetFIFFromFormat(format_name);
    return &build;
}

struct DeferredFormat {
    const char* name;
    const char* description;
    const char* extensions;
    const char* mime_type;
};

// As the library describes them: these names reach file-type detection,
// extension lookups and the library's messages before any decoder is loaded.
constexpr DeferredFormat deferred_formats[] = {
    {"EXR", "ILM OpenEXR", "exr", "image/x-exr"},
    {"JPEG-XR", "JPEG XR image format", "jxr,wdp,hdp", "image/vnd.ms-photo"},
    {"RAW", "RAW camera image",
     "3fr,arw,bay,bmq,cap,cine,cr2,crw,cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,mdc,mef,mos,mrw,nef,nrw,"
     "orf,pef,ptx,pxn,qtk,raf,raw,rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f",
     "image/x-dcraw"},
};

// The plugin procedures of deferred format number N: the library passes them
// no format, so each format has its own set.
template <int N>
struct DeferredPlugin {
    static constexpr const DeferredFormat& format = deferred_formats[N];

    static const char* DLL_CALLCONV name() { return format.name; }
    static const char* DLL_CALLCONV description() { return format.description; }
    static const char* DLL_CALLCONV extensions() { return format.extensions; }
    static const char* DLL_CALLCONV mime_type() { return format.mime_type; }

    static FIBITMAP* DLL_CALLCONV load(FreeImageIO* io, fi_handle handle, int, int flags, void*) {
        int shared_format = FIF_UNKNOWN;
        SharedBuild* build = shared_build_for(format.name, shared_format);
        if (build == nullptr) return nullptr;
        FIBITMAP* loaded = build->LoadFromHandle(static_cast<FREE_IMAGE_FORMAT>(shared_format), io, handle, flags);
        FIBITMAP* copy = copy_bitmap(build->bitmap, loaded, linked_calls);
        if (loaded != nullptr) build->bitmap.Unload(loaded);
        return copy;
    }

    static BOOL DLL_CALLCONV save(FreeImageIO* io, FIBITMAP* bitmap, fi_handle handle, int, int flags, void*) {
        int shared_format = FIF_UNKNOWN;
        SharedBuild* build = shared_build_for(format.name, shared_format);
        if (build == nullptr) return FALSE;
        FIBITMAP* copy = copy_bitmap(linked_calls, bitmap, build->bitmap);
        if (copy == nullptr) return FALSE;
        const BOOL saved = build->SaveToHandle(static_cast<FREE_IMAGE_FORMAT>(shared_format), copy, io, handle, flags);
        build->bitmap.Unload(copy);
        return saved;
    }

    // The shared build's answer about the format; false when it cannot be loaded.
    template <typename Ask>
    static BOOL ask_shared(Ask ask) {
        int shared_format = FIF_UNKNOWN;
        SharedBuild* build = shared_build_for(format.name, shared_format);
        return build != nullptr && ask(*build, static_cast<FREE_IMAGE_FORMAT>(shared_format));
    }

    // Asked while the linked build tries the formats in turn on a file of
    // unknown type: the shared build's answer is the library's answer.
    static BOOL DLL_CALLCONV validate(FreeImageIO* io, fi_handle handle) {
        return ask_shared([&](SharedBuild& build, FREE_IMAGE_FORMAT shared_format) {
            return build.ValidateFromHandle(shared_format, io, handle);
        });
    }
    static BOOL DLL_CALLCONV exports_bpp(int bpp) {
        return ask_shared([&](SharedBuild& build, FREE_IMAGE_FORMAT shared_format) {
            return build.FIFSupportsExportBPP(shared_format, bpp);
        });
    }
    static BOOL DLL_CALLCONV exports_type(FREE_IMAGE_TYPE type) {
        return ask_shared([&](SharedBuild& build, FREE_IMAGE_FORMAT shared_format) {
            return build.FIFSupportsExportType(shared_format, type);
        });
    }
    static BOOL DLL_CALLCONV icc_profiles() {
        return ask_shared([](SharedBuild& build, FREE_IMAGE_FORMAT shared_format) {
            return build.FIFSupportsICCProfiles(shared_format);
        });
    }
    static BOOL DLL_CALLCONV no_pixels() {
        return ask_shared([](SharedBuild& build, FREE_IMAGE_FORMAT shared_format) {
            return build.FIFSupportsNoPixels(shared_format);
        });
    }

    static void register_into(Plugin* plugin) {
        plugin->format_proc = name;
        plugin->description_proc = description;
        plugin->extension_proc = extensions;
        plugin->regexpr_proc = nullptr;
        plugin->open_proc = nullptr;
        plugin->close_proc = nullptr;
        plugin->pagecount_proc = nullptr;
        plugin->pagecapability_proc = nullptr;
        plugin->load_proc = load;
        plugin->save_proc = save;
        plugin->validate_proc = validate;
        plugin->mime_proc = mime_type;
        plugin->supports_export_bpp_proc = exports_bpp;
        plugin->supports_export_type_proc = exports_type;
        plugin->supports_icc_profiles_proc = icc_profiles;
        plugin->supports_no_pixels_proc = no_pixels;
    }
};

}  // namespace

void keep_deferred_decoders() {}

}  // namespace tsl

// The library's initialisation calls these by name, in its fixed order of
// formats; defining them here keeps its own decoders (and their libraries)
// out of the program.
void DLL_CALLCONV InitEXR(Plugin* plugin, int) { tsl::DeferredPlugin<0>::register_into(plugin); }
void DLL_CALLCONV InitJXR(Plugin* plugin, int) { tsl::DeferredPlugin<1>::register_into(plugin); }
void DLL_CALLCONV InitRAW(Plugin* plugin, int) { tsl::DeferredPlugin<2>::register_into(plugin); }

#else

namespace tsl {

void keep_deferred_decoders() {}

}  // namespace tsl

#endif

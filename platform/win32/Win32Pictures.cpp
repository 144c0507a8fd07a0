/*
 * Loads a picture built into the program as a named RCDATA resource and decodes it with WIC into a
 * 32-bit top-down DIB section for the caller to delete. PictureResourceName gives the resource
 * name. Com releases each WIC interface at scope end, and ComThread keeps COM set up on the
 * calling thread during the load.
 */
#include "platform/win32/Win32Pictures.h"

#include <wincodec.h>

#include <cwctype>

namespace platform {
namespace {

// A COM interface pointer, released when it goes out of scope.
template <typename Interface>
class Com {
public:
    Com() = default;
    ~Com() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Interface** Out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* Get() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// COM for this thread for as long as the object lives, where the thread has not set it up itself.
class ComThread {
public:
    // S_FALSE, returned when the thread is already in a single-threaded apartment, also counts and
    // is balanced by CoUninitialize. A failure, such as another apartment mode, leaves nothing to
    // undo.
    ComThread() : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComThread() {
        if (initialised_) ::CoUninitialize();
    }
    ComThread(const ComThread&) = delete;
    ComThread& operator=(const ComThread&) = delete;

private:
    bool initialised_;
};

HBITMAP ToBitmap(IWICBitmapSource* source) {
    UINT width = 0, height = 0;
    if (FAILED(source->GetSize(&width, &height)) || width == 0 || height == 0) return nullptr;
    BITMAPINFO information{};
    information.bmiHeader.biSize = sizeof information.bmiHeader;
    information.bmiHeader.biWidth = static_cast<LONG>(width);
    information.bmiHeader.biHeight = -static_cast<LONG>(height); // top row first, as WIC gives them
    information.bmiHeader.biPlanes = 1;
    // Matches the converter's 32bppBGR output, so rows need no padding: a width of 100 gives a
    // stride of 400 bytes and a buffer of 400 times the height.
    information.bmiHeader.biBitCount = 32;
    information.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &information, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    const UINT stride = width * 4;
    if (FAILED(source->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

} // namespace

// For example, logo.png becomes LOGO_PNG.
std::wstring PictureResourceName(const std::string& name) {
    std::wstring resource;
    for (const char c : name)
        resource += c == '.' ? L'_' : static_cast<wchar_t>(std::towupper(static_cast<unsigned char>(c)));
    return resource;
}

HBITMAP LoadPicture(const std::string& name) {
    const HMODULE program = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(program, PictureResourceName(name).c_str(), MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(program, resource) : nullptr;
    auto* bytes = loaded != nullptr ? static_cast<BYTE*>(::LockResource(loaded)) : nullptr;
    if (bytes == nullptr) return nullptr;
    const DWORD size = ::SizeofResource(program, resource);

    // Declared before the interface holders so they are destroyed, releasing their interfaces,
    // before COM is uninitialised.
    ComThread com;
    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    // Each step uses what the one before filled, and || stops at the first failure with null while
    // the holders release what was made. Only frame 0 is decoded.
    if (FAILED(
            ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.Out()))) ||
        FAILED(factory->CreateStream(stream.Out())) || FAILED(stream->InitializeFromMemory(bytes, size)) ||
        FAILED(
            factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return nullptr;
    // The pixels are copied while the converter and the stream over the resource are still alive.
    return ToBitmap(converter.Get());
}

} // namespace platform

// Pictures through FreeImage, kept as top-down RGBA bytes; a texture is made
// on the first draw under a GL context (the headless backend never makes one).
#include "ofImage.h"

#include <FreeImage.h>
#include <GL/gl.h>

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofUtils.h"

ofImage::ofImage() = default;

// Deletes the texture only under a GL context; without one, draw never creates a texture, so
// texture_ is still 0.
ofImage::~ofImage() {
    if (texture_ != 0 && ofHasGLContext()) glDeleteTextures(1, &texture_);
}

bool ofImage::loadImage(const std::string& path) {
    // Everything is cleared first, so any failed load below leaves the image at 0 x 0 and
    // isAllocated() false.
    if (texture_ != 0 && ofHasGLContext()) glDeleteTextures(1, &texture_);
    texture_ = 0;
    width_ = height_ = 0;
    pixels_.clear();

    const std::string file = ofToDataPath(path);
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(file.c_str(), 0);
    // The format is taken from the file's contents first and from its name only when the contents
    // say nothing.
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(file.c_str());
    FIBITMAP* bitmap = nullptr;
    if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format))
        bitmap = FreeImage_Load(format, file.c_str(), 0);
    if (!bitmap) {
        ofLogError() << "ofImage: cannot load image \"" << file << "\"";
        return false;
    }
    // The source bitmap is freed at once whether or not the conversion succeeds; only the
    // converted copy is unloaded later.
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(bitmap);
    FreeImage_Unload(bitmap);
    if (!rgba) {
        ofLogError() << "ofImage: cannot convert image \"" << file << "\"";
        return false;
    }
    const int w = static_cast<int>(FreeImage_GetWidth(rgba));
    const int h = static_cast<int>(FreeImage_GetHeight(rgba));
    // Four bytes per pixel with no row padding: a 3 x 2 image takes 24 bytes.
    pixels_.resize(static_cast<size_t>(w) * h * 4);
    // FreeImage keeps the bottom row first and its channels in the machine's
    // BGRA or RGBA order.
    for (int row = 0; row < h; ++row) {
        const BYTE* src = FreeImage_GetScanLine(rgba, h - 1 - row);
        unsigned char* dst = pixels_.data() + static_cast<size_t>(row) * w * 4;
        for (int col = 0; col < w; ++col, src += 4, dst += 4) {
            dst[0] = src[FI_RGBA_RED];
            dst[1] = src[FI_RGBA_GREEN];
            dst[2] = src[FI_RGBA_BLUE];
            dst[3] = src[FI_RGBA_ALPHA];
        }
    }
    FreeImage_Unload(rgba);
    // The size is set only after every pixel is copied, so isAllocated() never reports a
    // half-filled buffer.
    width_ = w;
    height_ = h;
    return true;
}

bool ofImage::isAllocated() const { return width_ > 0 && height_ > 0; }
float ofImage::getWidth() const { return static_cast<float>(width_); }
float ofImage::getHeight() const { return static_cast<float>(height_); }
const std::vector<unsigned char>& ofImage::getPixels() const { return pixels_; }

void ofImage::draw(float x, float y) { draw(x, y, getWidth(), getHeight()); }

void ofImage::draw(float x, float y, float w, float h) {
    if (!isAllocated() || !ofHasGLContext()) return;
    // Saves enable, blend, texture and colour state so glPopAttrib at the end undoes every change
    // made here.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    // The upload happens once; loadImage deletes the texture, so a new picture is uploaded on its
    // next draw.
    if (texture_ == 0) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // The rows in pixels_ are tightly packed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels_.data());
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // MODULATE multiplies each texel by glColor: a current colour of (255, 255, 255, 128) draws
    // the picture at half opacity.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Tinted by the current colour, as every drawing is.
    const ofColor c = ofGetStyleColor();
    glColor4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glBegin(GL_QUADS);
    // Texture row t = 0 is the first uploaded row, the top of the picture, so it maps to y, the
    // top edge.
    glTexCoord2f(0, 0), glVertex2f(x, y);
    glTexCoord2f(1, 0), glVertex2f(x + w, y);
    glTexCoord2f(1, 1), glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1), glVertex2f(x, y + h);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
}

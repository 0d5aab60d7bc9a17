// Pictures loaded with FreeImage. A file that cannot be read logs an error
// and leaves the image empty (0 x 0). Pixels are kept in memory; a texture is
// made on the first draw when there is a GL context.
#pragma once
#include <string>
#include <vector>

class ofImage {
public:
    ofImage();
    ~ofImage();
    ofImage(const ofImage&) = delete;
    ofImage& operator=(const ofImage&) = delete;

    bool loadImage(const std::string& path);  // through ofToDataPath
    bool isAllocated() const;
    float getWidth() const;
    float getHeight() const;
    void draw(float x, float y);
    void draw(float x, float y, float w, float h);
    // RGBA, rows from the top, width * height * 4 bytes.
    const std::vector<unsigned char>& getPixels() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> pixels_;
    unsigned int texture_ = 0;
};

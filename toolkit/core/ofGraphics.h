// Immediate-mode drawing over OpenGL. Without a GL context (the headless
// backend) every call only records the current colour and draws nothing.
#pragma once
#include "ofTypes.h"

void ofSetColor(int grey);
void ofSetColor(int r, int g, int b, int a = 255);
void ofSetColor(const ofColor& color);
ofColor ofGetStyleColor();  // the current drawing colour
// Clears the window to the colour (also records it as the background).
void ofBackground(int r, int g, int b, int a = 255);
ofColor ofGetBackground();
void ofFill();
void ofNoFill();
void ofSetLineWidth(float width);
void ofRect(float x, float y, float w, float h);
void ofLine(float x1, float y1, float x2, float y2);
void ofCircle(float x, float y, float radius);
// A ring segment for dials: angles in degrees, 0 = east, growing clockwise
// on screen.
void ofArc(float x, float y, float innerRadius, float outerRadius, float fromDeg, float toDeg);
void ofPushMatrix();
void ofPopMatrix();
void ofTranslate(float x, float y);
void ofEnableAlphaBlending();

#pragma once

// The strip across the top of the vehicle detail screen: the vehicle's photo
// (or a car symbol), its make and model, and a summary line of trim, year,
// engine size and mileage. It follows the vehicle's stored fields as they
// change. An accessory widget (the detail screen's actions) can sit at its
// trailing edge.

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace dulvo {

class ModelContext;
class Vehicle;

class VehicleBanner : public QWidget {
    Q_OBJECT
public:
    explicit VehicleBanner(ModelContext &context, QWidget *parent = nullptr);

    void setVehicle(Vehicle *vehicle);
    Vehicle *vehicle() const { return m_vehicle; }

    // Placed after the flexible space, at the trailing edge.
    void setAccessoryWidget(QWidget *widget);

    QString titleText() const;
    QString subtitleText() const;
    // True while the vehicle's photo is shown, false for the placeholder
    // (also while the photo is decoded, off the GUI thread).
    bool showsPhoto() const { return m_showsPhoto; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void updatePicture();

    ModelContext &m_context;
    Vehicle *m_vehicle = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QHBoxLayout *m_row = nullptr;
    QPointer<QWidget> m_accessory;
    QByteArray m_photoBytes;   // the bytes the picture was made from
    QImage m_photoImage;       // decoded to cover the frame; null until then or when not an image
    QPixmap m_photo;           // cropped and framed
    int m_photoRequest = 0;    // the decode whose answer is awaited
    bool m_showsPhoto = false;
    bool m_photoStale = false;
};

} // namespace dulvo

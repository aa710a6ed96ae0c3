import QtQuick
import QtQuick.Layouts
import Lumo.Transcoding

// The photo form of the batch-modify sheet over one parameter set: the
// input layout correction (not when every photo is a spatial photo), then
// the output layout, file type and eye swap.
ColumnLayout {
    id: root
    required property QtObject imageParamModel
    property bool isAllImagesSpatialPhoto: false
    spacing: 20

    BatchImageTranscodingParamForm { id: form; imageParamModel: root.imageParamModel }

    FormSection {
        objectName: "inputSection"
        Layout.fillWidth: true
        visible: !root.isAllImagesSpatialPhoto
        header: "INPUT"
        ParamPicker {
            objectName: "inputFormatPicker"
            Layout.fillWidth: true
            title: "3D Format"
            choices: form.inputImage3DFormats
            value: root.imageParamModel.inputImage3DFormat
            onChosen: value => root.imageParamModel.inputImage3DFormat = value
        }
    }
    FormSection {
        objectName: "outputSection"
        Layout.fillWidth: true
        header: "OUTPUT"
        ParamPicker {
            objectName: "outputFormatPicker"
            Layout.fillWidth: true
            title: "3D Format"
            choices: form.outputImage3DFormats
            value: root.imageParamModel.outputImage3DFormat
            onChosen: value => root.imageParamModel.outputImage3DFormat = value
        }
        ParamPicker {
            objectName: "fileTypePicker"
            Layout.fillWidth: true
            title: "File Type"
            choices: form.outputImageCompressFormats
            value: root.imageParamModel.outputImageCompressFormat
            onChosen: value => root.imageParamModel.outputImageCompressFormat = value
        }
        ParamPicker {
            objectName: "swapPicker"
            Layout.fillWidth: true
            title: "Swap L & R Eyes"
            choices: form.swapChoices
            value: root.imageParamModel.outputImageSwapLeftRightEyes
            onChosen: value => root.imageParamModel.outputImageSwapLeftRightEyes = value
        }
    }
}

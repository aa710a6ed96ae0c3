import QtQuick
import QtQuick.Layouts
import Lumo.Transcoding

// The movie form of the batch-modify sheet over one parameter set: the
// input layout correction (not when every movie is MV-HEVC), then the
// output layout, resolution, bitrate, codec, file type and eye swap.
ColumnLayout {
    id: root
    required property QtObject videoParamModel
    property bool isAllVideosMVHEVC: false
    spacing: 20

    BatchVideoTranscodingParamForm { id: form; videoParamModel: root.videoParamModel }

    FormSection {
        objectName: "inputSection"
        Layout.fillWidth: true
        visible: !root.isAllVideosMVHEVC
        header: "INPUT"
        ParamPicker {
            objectName: "inputFormatPicker"
            Layout.fillWidth: true
            title: "3D Format"
            choices: form.inputVideo3DFormats
            value: root.videoParamModel.inputVideo3DFormat
            onChosen: value => root.videoParamModel.inputVideo3DFormat = value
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
            choices: form.outputVideo3DFormats
            value: root.videoParamModel.outputVideo3DFormat
            onChosen: value => root.videoParamModel.outputVideo3DFormat = value
        }
        ParamPicker {
            objectName: "resolutionPicker"
            Layout.fillWidth: true
            title: "Resolution"
            choices: form.outputResolutionTypes
            value: root.videoParamModel.outputResolutionType
            onChosen: value => root.videoParamModel.outputResolutionType = value
        }
        ParamPicker {
            objectName: "bitratePicker"
            Layout.fillWidth: true
            title: "Bitrate"
            choices: form.outputBitrateTypes
            value: root.videoParamModel.outputBitrateType
            onChosen: value => root.videoParamModel.outputBitrateType = value
        }
        ParamPicker {
            objectName: "codecPicker"
            Layout.fillWidth: true
            title: "Video Codec"
            choices: form.outputVideoCodecs
            value: root.videoParamModel.outputVideoCodec
            onChosen: value => root.videoParamModel.outputVideoCodec = value
        }
        ParamPicker {
            objectName: "fileTypePicker"
            Layout.fillWidth: true
            title: "Video File Type"
            choices: form.outputVideoFileTypes
            value: root.videoParamModel.outputVideoFileType
            onChosen: value => root.videoParamModel.outputVideoFileType = value
        }
        ParamPicker {
            objectName: "swapPicker"
            Layout.fillWidth: true
            title: "Swap L & R Eyes"
            choices: form.swapChoices
            value: root.videoParamModel.outputSwapLeftRightEyes
            onChosen: value => root.videoParamModel.outputSwapLeftRightEyes = value
        }
    }
}

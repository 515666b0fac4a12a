name
	DIALOG_MESSAGE_TEXT_BOX_BACKGROUND
image_filename
	
image_path
	$HERE
